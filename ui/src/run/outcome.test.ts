import { describe, expect, it, vi } from "vitest";
import { durationText, isSet, outputFilesOf, recordedSeconds, recordsCountOf, scrapedDataOf } from "./outcome";
import { newSessionId } from "./sessionId";

describe("run outcome", () => {
  it.each([
    [2.46, "2.5", 3],
    [0.04, "0.0", 0],
    [1.5, "1.5", 2],
    [12, "12.0", 12],
  ])("%s s is written %s and recorded as %s", (seconds, text, whole) => {
    expect(durationText(seconds)).toBe(text);
    expect(recordedSeconds(text)).toBe(whole);
  });

  it("stores the extracted values when set, else the whole data", () => {
    const logs = { execution_logs: ["a"], total_duration: 1.2 };
    expect(scrapedDataOf({ extracted_data: "Hello", ...logs })).toBe("Hello");
    expect(scrapedDataOf({ extracted_data: ["a", "b"], ...logs })).toEqual(["a", "b"]);
    for (const unset of [false, 0, "", null]) {
      const data = { extracted_data: unset, ...logs, commands_executed: 1 };
      expect(scrapedDataOf(data)).toBe(data);
    }
    const none = { ...logs, commands_executed: 0, message: "No data extracted" };
    expect(scrapedDataOf(none)).toBe(none);
  });

  it("counts the executor's result values", () => {
    expect(recordsCountOf({ extracted_data: ["a", "b", "c"], commands_executed: 3 })).toBe(3);
    expect(recordsCountOf({ message: "No data extracted", commands_executed: 0 })).toBe(0);
    expect(recordsCountOf(null)).toBe(0);
  });

  it("reports one JSON output file sized in UTF-16 units, only for a success with data", () => {
    const data = { extracted_data: "é😀" };
    expect(outputFilesOf("r1", true, data)).toEqual([
      { file_type: "json", size: 24, url: "/downloads/run-r1.json" },
    ]);
    expect(outputFilesOf("r1", false, data)).toEqual([]);
    expect(outputFilesOf("r1", true, null)).toEqual([]);
  });

  it("treats false, zero, empty text and null as unset", () => {
    expect([false, 0, "", null, undefined].map(isSet)).toEqual([false, false, false, false, false]);
    expect([true, 1, "x", [], {}].map(isSet)).toEqual([true, true, true, true, true]);
  });
});

describe("session ids", () => {
  it("uses the UUID generator when there is one", () => {
    const uuid = "0b8f5c1e-1d3c-4b7a-9f2e-2c6d8e1f0a11";
    expect(newSessionId({ randomUUID: () => uuid })).toBe(uuid);
    // The default is the web view's generator; Node 18 has none of its own, so one is put in
    // its place rather than relying on the Node that runs the tests.
    vi.stubGlobal("crypto", { randomUUID: () => uuid });
    try {
      expect(newSessionId()).toBe(uuid);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("falls back to the time and a base-36 fraction", () => {
    expect(newSessionId({}, () => 1700000000000, () => 0.5)).toBe("1700000000000-i");
  });
});
