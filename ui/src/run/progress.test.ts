import { describe, expect, it } from "vitest";
import { applyProgress, lastStepPage, loopSuffix, progressLabel } from "./progress";
import { freshRunState, type RunState, type ScrapperProgress } from "./types";

const event = (over: Partial<ScrapperProgress> = {}): ScrapperProgress => ({
  session_id: "S",
  block_id: "navigate-1",
  command_name: "navigate",
  status: "running",
  progress: 0,
  message: "Running navigate",
  loop_index: null,
  loop_total: null,
  loop_value: null,
  ...over,
});

const feed = (events: ScrapperProgress[], state: RunState = freshRunState()): RunState =>
  events.reduce((s, e) => ({ ...s, ...applyProgress(s, e) }), state);

describe("loop suffix and label", () => {
  it.each([
    [{}, ""],
    [{ loop_index: 1, loop_total: 3, loop_value: "" }, " (1/3)"],
    [{ loop_index: 2, loop_total: 3, loop_value: "http://127.0.0.1/b" }, " (2/3: http://127.0.0.1/b)"],
    [{ loop_index: 0, loop_total: 3, loop_value: "x" }, ""],
    [{ loop_index: 1, loop_total: null, loop_value: "x" }, ""],
  ])("%j gives %j", (fields, suffix) => {
    expect(loopSuffix(fields as ScrapperProgress)).toBe(suffix);
  });

  it("takes the message, else the command name, then the suffix", () => {
    expect(progressLabel(event({ loop_index: 2, loop_total: 3, loop_value: "u2" }))).toBe("Running navigate (2/3: u2)");
    expect(progressLabel(event({ message: "" }))).toBe("navigate");
    expect(progressLabel(event({ message: null, command_name: "click" }))).toBe("click");
  });
});

describe("applying progress events", () => {
  it("keeps the latest 40 step tags, ids counting the tags held before", () => {
    const events = Array.from({ length: 41 }, (_, i) => event({ message: `step ${i}` }));
    const s = feed(events);
    expect(s.runStepTags).toHaveLength(40);
    expect(s.runStepTags[0].label).toBe("step 1");
    expect(s.runStepTags[39]).toEqual({ id: "S-40-running", label: "step 40", status: "running" });
    expect(s.stepTagPage).toBe(19);
    expect(s.executedCommands).toBe(41);
  });

  it("marks blocks and counts their starts", () => {
    const s = feed([
      event(),
      event({ status: "completed", message: "Completed navigate", progress: 50 }),
      event({ block_id: "click-2", command_name: "click", message: "Running click" }),
      event({ block_id: "click-2", status: "failed", message: "click failed: no such element", progress: 50 }),
      event({ block_id: "sleep-3", status: "cancelled", message: "Cancelled at sleep" }),
      event(),
      event({ status: "paused" }),
    ]);
    expect(s.blockRunStatuses).toEqual({ "navigate-1": "running", "click-2": "error", "sleep-3": "error" });
    expect(s.blockIterations).toEqual({ "navigate-1": 2, "click-2": 1 });
    expect(s.executedCommands).toBe(3);
  });

  it("takes the executor's percentage, session and label as the status line", () => {
    const start = { ...freshRunState(), runProgress: 50, currentCommand: "Executing commands..." };
    const s = feed([event({ progress: 33, session_id: "T" })], start);
    expect(s).toMatchObject({ runProgress: 33, currentSessionId: "T", currentCommand: "Running navigate" });
    expect(feed([event({ message: "", command_name: "" })]).currentCommand).toBe(" running");
  });

  it("shows the last page of two tags", () => {
    expect([0, 1, 2, 3, 5].map(lastStepPage)).toEqual([0, 0, 0, 1, 2]);
    expect(feed(Array.from({ length: 5 }, () => event())).stepTagPage).toBe(2);
  });
});
