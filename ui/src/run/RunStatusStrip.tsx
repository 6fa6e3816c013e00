import { CircleCheck, CircleX, Square } from "lucide-react";
import { stripVisible } from "./display";
import { ProgressRing } from "./ProgressRing";
import { StepPager } from "./StepPager";
import { StepsPopover } from "./StepsPopover";
import type { RunState } from "./types";

export const destructiveButton =
  "inline-flex h-8 items-center gap-1.5 border border-[#fa4d56] bg-[#da1e28] px-3 text-[13px] text-white hover:bg-[#b81922] disabled:opacity-50";
const plainButton = "inline-flex h-7 items-center px-2.5 text-[12px] text-[#f4f4f4] hover:bg-[#393939]";

interface RunStatusStripProps {
  state: RunState;
  loopMode: boolean;
  onOpenEnd: () => void;
  onPage: (page: number) => void;
  onViewDetails: () => void;
  onDismiss: () => void;
}

export function RunStatusStrip({ state, loopMode, onOpenEnd, onPage, onViewDetails, onDismiss }: RunStatusStripProps) {
  if (!stripVisible(state)) return null;
  return (
    <div className="flex items-center gap-3 border-b border-[#393939] bg-[#1c1c1c] px-3 py-2" data-testid="run-status-strip">
      {state.isRunning ? (
        <RunningContent state={state} loopMode={loopMode} onOpenEnd={onOpenEnd} onPage={onPage} />
      ) : (
        <OutcomeContent state={state} onViewDetails={onViewDetails} onDismiss={onDismiss} />
      )}
    </div>
  );
}

function RunningContent({ state, loopMode, onOpenEnd, onPage }: Pick<RunStatusStripProps, "state" | "loopMode" | "onOpenEnd" | "onPage">) {
  return (
    <>
      <ProgressRing progress={state.runProgress} loopMode={loopMode} />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex min-w-0 items-center gap-2">
          <span className="min-w-0 truncate text-[13px] text-[#f4f4f4]" data-testid="run-status-line" title={state.currentCommand}>
            {state.currentCommand}
          </span>
          {loopMode && (
            <span
              className="shrink-0 border px-1.5 text-[11px] text-[#be95ff]"
              style={{ backgroundColor: "#8a3ffc1a", borderColor: "#8a3ffc4d" }}
              data-testid="loop-mode-badge"
            >
              Loop mode
            </span>
          )}
          <StepsPopover executedCommands={state.executedCommands} tags={state.runStepTags} />
        </div>
        <StepPager tags={state.runStepTags} page={state.stepTagPage} onPage={onPage} />
      </div>
      <button type="button" className={destructiveButton} disabled={state.isEndingRun} onClick={onOpenEnd} data-testid="strip-end">
        <Square className="size-4" />
        {state.isEndingRun ? "Ending..." : "End"}
      </button>
    </>
  );
}

function OutcomeContent({ state, onViewDetails, onDismiss }: Pick<RunStatusStripProps, "state" | "onViewDetails" | "onDismiss">) {
  const results = state.runResults;
  if (!results) {
    return (
      <span className="text-[13px] text-[#f4f4f4]" data-testid="run-status-line">
        {state.currentCommand}
      </span>
    );
  }
  const dismiss = (
    <button type="button" className={plainButton} onClick={onDismiss}>
      Dismiss
    </button>
  );
  if (!results.success) {
    return (
      <>
        <CircleX className="size-4 shrink-0 text-[#fa4d56]" />
        <span className="flex-1 text-[13px] text-[#fa4d56]" data-testid="run-status-line">
          Execution failed
        </span>
        <button type="button" className={plainButton} onClick={onViewDetails}>
          View Details
        </button>
        {dismiss}
      </>
    );
  }
  return (
    <>
      <CircleCheck className="size-4 shrink-0 text-[#42be65]" />
      <span className="flex-1 truncate text-[13px] text-[#42be65]" data-testid="run-status-line">
        {state.currentCommand}
      </span>
      {dismiss}
    </>
  );
}
