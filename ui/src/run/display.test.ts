import { describe, expect, it } from "vitest";
import {
  commandsExecutedCell,
  copyDataText,
  durationCell,
  pageCount,
  ring,
  stripVisible,
  tagsOnPage,
} from "./display";
import type { RunResults } from "./types";

const results = (over: Partial<RunResults>): RunResults => ({
  success: true,
  message: "",
  data: null,
  commands: [],
  duration: "1.2",
  timestamp: "now",
  ...over,
});
const command = { command_name: "refresh", parameters: {} };

describe("progress ring", () => {
  it("fills at least 12% and follows the progress beyond", () => {
    expect(ring(0, false)).toEqual({
      background: "conic-gradient(#4589ff 0% 12%, #393939 12% 100%)",
      tooltip: "0% complete",
      spinning: false,
    });
    expect(ring(100, false).background).toBe("conic-gradient(#4589ff 0% 100%, #393939 100% 100%)");
  });

  it("spins a fixed arc in loop mode whatever the progress", () => {
    expect(ring(67, true)).toEqual({
      background: "conic-gradient(from 0deg, transparent 0 18%, #4589ff 18% 72%, transparent 72% 100%)",
      tooltip: "Loop run in progress. Use the step count and tags for progress.",
      spinning: true,
    });
  });
});

describe("step pager", () => {
  it("pages two tags at a time, one page at least", () => {
    const tags = Array.from({ length: 5 }, (_, i) => ({ id: `t${i}`, label: `L${i}`, status: "running" }));
    expect([0, 1, 2, 5].map(pageCount)).toEqual([1, 1, 1, 3]);
    expect(tagsOnPage(tags, 2).map((t) => t.label)).toEqual(["L4"]);
    expect(tagsOnPage(tags, 1).map((t) => t.label)).toEqual(["L2", "L3"]);
  });

  it("shows the strip while running or while a message may show", () => {
    expect(stripVisible({ isRunning: true, currentCommand: "", showStatusMessage: false })).toBe(true);
    expect(stripVisible({ isRunning: false, currentCommand: "Run ended", showStatusMessage: true })).toBe(true);
    expect(stripVisible({ isRunning: false, currentCommand: "Run ended", showStatusMessage: false })).toBe(false);
    expect(stripVisible({ isRunning: false, currentCommand: "", showStatusMessage: true })).toBe(false);
  });
});

describe("results window cells", () => {
  it.each([
    [results({ data: { total_duration: 0 } }), "0.00s"],
    [results({ data: { total_duration: 2.456 } }), "2.46s"],
    [results({ success: false, duration: "0" }), "0s"],
  ])("duration of %j", (r, text) => expect(durationCell(r)).toBe(text));

  it.each([
    [results({ data: { commands_executed: 0 }, commands: [command, command] }), "2"],
    [results({ data: { commands_executed: 3 }, commands: [command] }), "3"],
    [results({ data: { commands_executed: 1, total_commands: 4 } }), "1 / 4"],
    [results({ success: false }), "0"],
  ])("commands executed of %j", (r, text) => expect(commandsExecutedCell(r)).toBe(text));

  it("copies the extracted values, else the whole data", () => {
    expect(copyDataText({ extracted_data: ["a"], commands_executed: 1 })).toBe('[\n  "a"\n]');
    expect(copyDataText({ extracted_data: false, commands_executed: 1 })).toBe(
      '{\n  "extracted_data": false,\n  "commands_executed": 1\n}',
    );
  });
});
