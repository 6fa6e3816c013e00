// One `scrapper-progress` event turned into the change of its project's run state.
import { MAX_STEP_TAGS, stepsPerPage, type BlockRunStatus, type RunState, type ScrapperProgress } from "./types";

const isPresent = (n: number | null | undefined): n is number => typeof n === "number" && n !== 0;

export function loopSuffix(p: Pick<ScrapperProgress, "loop_index" | "loop_total" | "loop_value">): string {
  if (!isPresent(p.loop_index) || !isPresent(p.loop_total)) return "";
  const value = typeof p.loop_value === "string" && p.loop_value !== "" ? `: ${p.loop_value}` : "";
  return ` (${p.loop_index}/${p.loop_total}${value})`;
}

export function progressLabel(p: ScrapperProgress): string {
  const head = typeof p.message === "string" && p.message !== "" ? p.message : p.command_name;
  return `${head ?? ""}${loopSuffix(p)}`;
}

const blockStatusFor: Record<string, BlockRunStatus> = {
  running: "running",
  completed: "success",
  failed: "error",
  cancelled: "error",
};

export const lastStepPage = (tagCount: number): number => Math.max(0, Math.ceil(tagCount / stepsPerPage) - 1);

export function applyProgress(state: RunState, p: ScrapperProgress): Partial<RunState> {
  const label = progressLabel(p);
  const tag = { id: `${p.session_id}-${state.runStepTags.length}-${p.status}`, label, status: p.status };
  const runStepTags = [...state.runStepTags, tag].slice(-MAX_STEP_TAGS);
  const change: Partial<RunState> = {
    runStepTags,
    currentSessionId: p.session_id,
    runProgress: p.progress,
    currentCommand: label !== "" ? label : `${p.command_name} ${p.status}`,
    stepTagPage: lastStepPage(runStepTags.length),
    executedCommands: state.executedCommands + (p.status === "running" ? 1 : 0),
  };
  const blockId = p.block_id;
  if (blockId !== undefined && blockId !== null) {
    const mark = blockStatusFor[p.status];
    if (mark) change.blockRunStatuses = { ...state.blockRunStatuses, [blockId]: mark };
    if (p.status === "running") {
      change.blockIterations = { ...state.blockIterations, [blockId]: (state.blockIterations[blockId] ?? 0) + 1 };
    }
  }
  return change;
}
