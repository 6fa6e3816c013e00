// What the run status strip and the results window draw, worked out from the shown run state.
import { dataField, isSet } from "./outcome";
import { stepsPerPage, type RunResults, type RunState, type StepTag } from "./types";

export const stripVisible = (s: Pick<RunState, "isRunning" | "currentCommand" | "showStatusMessage">): boolean =>
  s.isRunning || (s.currentCommand !== "" && s.showStatusMessage);

export const LOOP_ARC = "conic-gradient(from 0deg, transparent 0 18%, #4589ff 18% 72%, transparent 72% 100%)";
export const LOOP_TOOLTIP = "Loop run in progress. Use the step count and tags for progress.";

export function ring(progress: number, loopMode: boolean): { background: string; tooltip: string; spinning: boolean } {
  if (loopMode) return { background: LOOP_ARC, tooltip: LOOP_TOOLTIP, spinning: true };
  const filled = Math.max(progress, 12);
  return {
    background: `conic-gradient(#4589ff 0% ${filled}%, #393939 ${filled}% 100%)`,
    tooltip: `${progress}% complete`,
    spinning: false,
  };
}

export function statusColors(status: string): { color: string; text: string } {
  if (status === "completed") return { color: "#42be65", text: "#42be65" };
  if (status === "failed" || status === "cancelled") return { color: "#fa4d56", text: "#fa4d56" };
  return { color: "#4589ff", text: "#78a9ff" };
}

export const pageCount = (tagCount: number): number => Math.max(1, Math.ceil(tagCount / stepsPerPage));

export const tagsOnPage = (tags: readonly StepTag[], page: number): StepTag[] =>
  tags.slice(page * stepsPerPage, page * stepsPerPage + stepsPerPage);

const numberField = (data: unknown, key: string): number | undefined => {
  const v = dataField(data, key);
  return typeof v === "number" ? v : undefined;
};

export function durationCell(results: RunResults): string {
  const total = numberField(results.data, "total_duration");
  return `${total !== undefined ? total.toFixed(2) : results.duration}s`;
}

export function commandsExecutedCell(results: RunResults): string {
  const executed = numberField(results.data, "commands_executed");
  const count = executed ? executed : results.commands.length || 0;
  const total = numberField(results.data, "total_commands");
  return total ? `${count} / ${total}` : `${count}`;
}

export function executionLogOf(results: RunResults): string[] | null {
  const logs = dataField(results.data, "execution_logs");
  return Array.isArray(logs) ? logs.map((line) => String(line)) : null;
}

export function copyDataText(data: unknown): string {
  const extracted = dataField(data, "extracted_data");
  return JSON.stringify(isSet(extracted) ? extracted : data, null, 2);
}

// The web view offers the clipboard API only in some contexts; the selection copy stands in elsewhere.
export async function copyText(text: string, doc: Document = document): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (clipboard && typeof clipboard.writeText === "function") {
    try {
      await clipboard.writeText(text);
      return;
    } catch (error) {
      console.warn("Clipboard API refused the copy, using the selection:", error);
    }
  }
  const area = doc.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  doc.body.appendChild(area);
  area.select();
  try {
    if (!doc.execCommand("copy")) throw new Error("copy command refused");
  } finally {
    area.remove();
  }
}
