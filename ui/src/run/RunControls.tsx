import { LoaderCircle, Play, Square } from "lucide-react";
import type { RunState } from "./types";
import { destructiveButton } from "./RunStatusStrip";

const runButton =
  "inline-flex h-8 items-center gap-1.5 border border-[#4589ff] bg-[#4589ff] px-3 text-[13px] text-white hover:bg-[#0f62fe] disabled:opacity-50";

interface RunControlsProps {
  state: Pick<RunState, "isRunning" | "isEndingRun">;
  onRun: () => void;
  onOpenEnd: () => void;
}

// Run and, while this project runs, End; a second Run of a running project is not offered.
export function RunControls({ state, onRun, onOpenEnd }: RunControlsProps) {
  return (
    <>
      <button type="button" className={runButton} disabled={state.isRunning} onClick={onRun} data-testid="run-button">
        {state.isRunning ? <LoaderCircle className="size-4 animate-spin" /> : <Play className="size-4" />}
        {state.isRunning ? "Running..." : "Run"}
      </button>
      {state.isRunning && (
        <button
          type="button"
          className={destructiveButton}
          disabled={state.isEndingRun}
          onClick={onOpenEnd}
          data-testid="toolbar-end"
        >
          <Square className="size-4" />
          {state.isEndingRun ? "Ending..." : "End"}
        </button>
      )}
    </>
  );
}
