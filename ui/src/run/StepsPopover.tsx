import { useEffect, useRef, useState } from "react";
import { statusColors } from "./display";
import type { StepTag } from "./types";

interface StepsPopoverProps {
  executedCommands: number;
  tags: StepTag[];
}

// The step counter and the list of the latest progress events it opens.
export function StepsPopover({ executedCommands, tags }: StepsPopoverProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="relative shrink-0" ref={root}>
      <button
        type="button"
        className="inline-flex items-center gap-1 px-1.5 py-0.5 text-[12px] hover:bg-[#393939]"
        title="Show executed steps"
        aria-expanded={open}
        data-testid="step-counter"
        onClick={() => setOpen((o) => !o)}
      >
        <span className="text-[#78a9ff]" data-testid="executed-commands">
          {executedCommands}
        </span>
        <span className="text-[#8d8d8d]">steps</span>
      </button>
      {open && (
        <div
          className="absolute right-0 top-full z-40 mt-1 w-[320px] border border-[#393939] bg-[#262626] shadow-lg"
          role="dialog"
          data-testid="steps-popover"
        >
          <div className="border-b border-[#393939] px-3 py-2">
            <div className="text-[13px] font-semibold text-[#f4f4f4]">Executed steps</div>
            <div className="text-[11px] text-[#8d8d8d]">Latest {tags.length} progress events</div>
          </div>
          <ol className="max-h-[288px] overflow-y-auto py-1">
            {tags.length === 0 ? (
              <li className="px-3 py-2 text-[12px] text-[#8d8d8d]">No steps recorded yet.</li>
            ) : (
              tags.map((tag, i) => (
                <li key={`${tag.id}-${i}`} className="flex items-center gap-2 px-3 py-1 text-[12px]" data-testid="steps-row">
                  <span className="w-5 shrink-0 text-right text-[#8d8d8d]">{i + 1}</span>
                  <span className="size-2 shrink-0 rounded-full" style={{ backgroundColor: statusColors(tag.status).color }} />
                  <span className="min-w-0 flex-1 truncate text-[#f4f4f4]" title={tag.label}>
                    {tag.label}
                  </span>
                  <span className="shrink-0 text-[#8d8d8d]">{tag.status}</span>
                </li>
              ))
            )}
          </ol>
        </div>
      )}
    </div>
  );
}
