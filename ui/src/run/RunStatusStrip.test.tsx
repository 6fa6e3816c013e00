import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { RunControls } from "./RunControls";
import { RunResultsWindow } from "./RunResultsWindow";
import { RunStatusStrip } from "./RunStatusStrip";
import { freshRunState, type RunState } from "./types";

const noop = () => {};
const strip = (state: Partial<RunState>, loopMode = false) =>
  renderToStaticMarkup(
    <RunStatusStrip
      state={{ ...freshRunState(), ...state }}
      loopMode={loopMode}
      onOpenEnd={noop}
      onPage={noop}
      onViewDetails={noop}
      onDismiss={noop}
    />,
  );
const tags = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `S-${i}-running`, label: `Step ${i + 1}`, status: "running" }));

describe("run status strip", () => {
  it("fills 12% of the ring at progress 0 and shows the counter", () => {
    const html = strip({ isRunning: true, runProgress: 0, executedCommands: 0, currentCommand: "Executing commands..." });
    expect(html).toContain("conic-gradient(#4589ff 0% 12%, #393939 12% 100%)");
    expect(html).toContain('title="0% complete"');
    expect(html).toContain("Preparing first step");
    expect(html).not.toContain("Loop mode");
  });

  it("spins the loop arc with its badge in loop mode", () => {
    const html = strip({ isRunning: true, runProgress: 40 }, true);
    expect(html).toContain("animate-spin");
    expect(html).toContain("Loop mode");
    expect(html).toContain("Loop run in progress. Use the step count and tags for progress.");
  });

  it("shows only the fifth of five tags on the last page, with Next disabled", () => {
    const html = strip({ isRunning: true, runStepTags: tags(5), stepTagPage: 2 });
    expect(html).toContain("Step 5");
    expect(html).not.toContain("Step 4");
    expect(html).toMatch(/<button[^>]*disabled=""[^>]*title="Next steps"|<button[^>]*title="Next steps"[^>]*disabled=""/);
    expect(html).not.toMatch(/<button[^>]*disabled=""[^>]*title="Previous steps"|<button[^>]*title="Previous steps"[^>]*disabled=""/);
  });

  it("draws the outcome lines and hides after Dismiss", () => {
    const failed = { success: false, message: "x", data: null, commands: [], duration: "0", timestamp: "t" };
    expect(strip({ currentCommand: "❌ x", runResults: failed })).toContain("Execution failed");
    expect(strip({ currentCommand: "❌ x", runResults: failed })).toContain("View Details");
    expect(strip({ currentCommand: "Run ended" })).toContain("Run ended");
    expect(strip({ currentCommand: "", runResults: null, showStatusMessage: false })).toBe("");
  });
});

describe("toolbar run controls and results window", () => {
  it("disables Run and offers End while the project runs", () => {
    const idle = renderToStaticMarkup(<RunControls state={{ isRunning: false, isEndingRun: false }} onRun={noop} onOpenEnd={noop} />);
    expect(idle).toContain(">Run<");
    expect(idle).not.toContain("End");
    const running = renderToStaticMarkup(<RunControls state={{ isRunning: true, isEndingRun: true }} onRun={noop} onOpenEnd={noop} />);
    expect(running).toContain("Running...");
    expect(running).toContain("Ending...");
    expect(running.match(/disabled=""/g)).toHaveLength(2);
  });

  it("shows a failure without data and no Copy Data", () => {
    const html = renderToStaticMarkup(
      <RunResultsWindow
        results={{ success: false, message: "boom", data: null, commands: [], duration: "0", timestamp: "t" }}
        onClose={noop}
      />,
    );
    expect(html).toContain("Scraper Execution Failed");
    expect(html).toContain("0s");
    expect(html).toContain("boom");
    expect(html).not.toContain("Copy Data");
    expect(html).not.toContain("Execution Log");
  });
});
