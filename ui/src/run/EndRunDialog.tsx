import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useHeldWhileClosing } from "../lib/held-while-closing";
import { destructiveButton } from "./RunStatusStrip";

interface EndRunDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  isEndingRun: boolean;
  onEnd: () => void;
}

export function EndRunDialog({ open, onOpenChange, isEndingRun, onEnd }: EndRunDialogProps) {
  const ending = useHeldWhileClosing(isEndingRun, open);
  // While the run ends the dialog holds: no Escape, no click outside, no buttons.
  const change = (next: boolean) => {
    if (!isEndingRun) onOpenChange(next);
  };
  return (
    <AlertDialog.Root open={open} onOpenChange={change}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay className="dialog-overlay fixed inset-0 z-50 bg-black/50" />
        <AlertDialog.Content
          className="dialog-content fixed left-1/2 top-1/2 z-50 w-full max-w-lg -translate-x-1/2 -translate-y-1/2 border border-[#393939] bg-[#262626] p-6 text-[#f4f4f4]"
          onEscapeKeyDown={(e) => isEndingRun && e.preventDefault()}
          data-testid="end-run-dialog"
        >
          <AlertDialog.Title className="text-lg font-semibold">End running project?</AlertDialog.Title>
          <AlertDialog.Description className="mt-2 text-sm text-[#c6c6c6]">
            This will immediately stop the current run, close the active browser session, and shut down the ChromeDriver
            process.
          </AlertDialog.Description>
          <div className="mt-6 flex justify-end gap-2">
            <AlertDialog.Cancel
              className="inline-flex h-8 items-center border border-[#393939] bg-[#262626] px-3 text-[13px] hover:bg-[#393939] disabled:opacity-50"
              disabled={ending}
            >
              Cancel
            </AlertDialog.Cancel>
            <button
              type="button"
              className={destructiveButton}
              disabled={ending}
              onClick={onEnd}
              data-testid="end-run-confirm"
            >
              {ending ? "Ending..." : "End run"}
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
