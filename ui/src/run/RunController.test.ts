import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CanvasConnection } from "../blocks/types";
import { compileWorkflow } from "../compiler/compileWorkflow";
import { block, connection } from "../testing/canvasFixtures";
import type { RunPorts, ScrapperApi } from "./ports";
import { RunController } from "./RunController";
import type { ScrapperProgress, ScrapperResponse } from "./types";

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}
const deferred = <T>(): Deferred<T> => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
};

const link = (from: string, to: string): CanvasConnection => connection(`c-${from}-${to}`, from, to);

const canvas = {
  blocks: [block("navigate-1", { url: "http://127.0.0.1:1/a" }), block("extract-text-2", { selector: "h1" }), block("end-3")],
  connections: [link("navigate-1", "extract-text-2"), link("extract-text-2", "end-3")],
};

function harness() {
  let clock = 0;
  let sessionCount = 0;
  const executions: Deferred<ScrapperResponse>[] = [];
  const scrapper = {
    executeCommands: vi.fn((..._args: Parameters<ScrapperApi["executeCommands"]>) => {
      const d = deferred<ScrapperResponse>();
      executions.push(d);
      return d.promise;
    }),
    cancelExecution: vi.fn(async (_s: string): Promise<unknown> => null),
    closeSession: vi.fn(async (_s: string): Promise<unknown> => null),
    onExecutionProgress: vi.fn(async () => () => {}),
  };
  const chrome = { stopChromeDriverService: vi.fn(async (): Promise<unknown> => "stopped") };
  let runIds = 0;
  const records = {
    createRunRecord: vi.fn(async (_r: { project_id: string; trigger_type: string }) => ({ id: `run-${++runIds}` })),
    updateRunRecord: vi.fn(async (..._a: unknown[]): Promise<unknown> => null),
    storeRunScrapedData: vi.fn(async (_id: string, _d: unknown): Promise<unknown> => null),
  };
  const ports: RunPorts = {
    loadScrapper: async () => scrapper,
    loadChrome: async () => chrome,
    records,
    getHeadless: () => true,
    compile: compileWorkflow,
    newSessionId: () => `S${++sessionCount}`,
    now: () => clock,
    localTimestamp: () => "1/2/2025, 10:00:00 AM",
    setTimeout: (fn, ms) => setTimeout(fn, ms),
  };
  const controller = new RunController(ports);
  return {
    controller,
    scrapper,
    chrome,
    records,
    executions,
    advanceClock: (ms: number) => (clock += ms),
    progress: (over: Partial<ScrapperProgress>) =>
      controller.handleProgress({
        session_id: "S1",
        block_id: "navigate-1",
        command_name: "navigate",
        status: "running",
        progress: 0,
        message: "Running navigate",
        ...over,
      }),
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a run that the executor answers", () => {
  it("sends one request, records the success with its data and opens the results a second later", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    expect(h.controller.shownState).toMatchObject({ isRunning: true, currentCommand: "Preparing...", currentSessionId: "S1" });
    await settle();
    expect(h.records.createRunRecord).toHaveBeenCalledWith({ project_id: "p1", trigger_type: "manual" });
    expect(h.controller.shownState).toMatchObject({ currentCommand: "Executing commands...", runProgress: 50 });

    const [commands, config, session] = h.scrapper.executeCommands.mock.calls[0];
    expect(commands.map((c) => c.command_name)).toEqual(["navigate", "extract_text", "end_execution"]);
    expect(JSON.stringify(config)).toBe('{"headless":true,"window_size":[1920,1080],"timeout":1800,"proxy":null}');
    expect(session).toBe("S1");

    h.progress({ progress: 0 });
    expect(h.controller.shownState.currentCommand).toBe("Running navigate");
    h.advanceClock(2460);
    const data = { extracted_data: "Fixture Heading", execution_logs: ["x"], total_duration: 2.4, commands_executed: 1 };
    h.executions[0].resolve({ success: true, message: "Successfully executed 3 commands in 2.40s", data, session_id: "S1" });
    await run;
    expect(h.controller.shownState).toMatchObject({ runProgress: 100, currentCommand: "✅ Completed in 2.5s", isRunning: true });
    expect(h.controller.shownState.runResults).toMatchObject({ success: true, duration: "2.5", data, sessionId: "S1" });
    expect(h.records.updateRunRecord).toHaveBeenCalledWith(
      "run-1",
      "success",
      3,
      1,
      undefined,
      [{ file_type: "json", size: JSON.stringify(data).length, url: "/downloads/run-run-1.json" }],
      { blocks_used: 3, connections_used: 2 },
    );
    expect(h.records.storeRunScrapedData).toHaveBeenCalledWith("run-1", "Fixture Heading");
    expect(h.scrapper.closeSession).toHaveBeenCalledWith("S1");

    await vi.advanceTimersByTimeAsync(999);
    expect(h.controller.shownState.showRunResults).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.controller.shownState).toMatchObject({ showRunResults: true, isRunning: false, currentSessionId: null });
    h.progress({ status: "completed" });
    expect(h.controller.shownState.runStepTags).toHaveLength(1);
  });

  it("records a failed answer with its message and stores nothing", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    const data = { execution_logs: ["❌"], total_duration: 0.5, commands_executed: 0, total_commands: 3 };
    h.executions[0].resolve({ success: false, message: "No such element: h1", data, session_id: "S1" });
    await run;
    expect(h.controller.shownState.currentCommand).toBe("❌ No such element: h1");
    expect(h.records.updateRunRecord).toHaveBeenCalledWith("run-1", "failed", 0, 0, "No such element: h1", [], {
      blocks_used: 3,
      connections_used: 2,
    });
    expect(h.records.storeRunScrapedData).not.toHaveBeenCalled();
  });

  it("turns a rejected request into a failed run with the native text", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    h.advanceClock(700);
    h.executions[0].reject("Invalid args `request` for command `execute_scrapper_commands`: bad port");
    await run;
    const message = "Invalid args `request` for command `execute_scrapper_commands`: bad port";
    expect(h.controller.shownState.runResults).toEqual({
      success: false,
      message,
      data: null,
      commands: [],
      duration: "0",
      timestamp: "1/2/2025, 10:00:00 AM",
    });
    expect(h.controller.shownState).toMatchObject({ currentCommand: `❌ ${message}`, runProgress: 50 });
    expect(h.records.updateRunRecord).toHaveBeenCalledWith("run-1", "failed", 0, 0, message, [], {
      blocks_used: 3,
      connections_used: 2,
    });
    expect(h.scrapper.closeSession).toHaveBeenCalledWith("S1");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.controller.shownState).toMatchObject({ showRunResults: true, isRunning: false });
  });

  it("goes on unrecorded when the record cannot be created", async () => {
    const h = harness();
    h.records.createRunRecord.mockRejectedValueOnce("database is locked");
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    h.executions[0].resolve({ success: true, message: "ok", data: { extracted_data: "x" }, session_id: "S1" });
    await run;
    expect(h.records.updateRunRecord).not.toHaveBeenCalled();
    expect(h.records.storeRunScrapedData).not.toHaveBeenCalled();
    expect(h.controller.shownState.runResults?.success).toBe(true);
  });
});

describe("runs that send nothing", () => {
  it("asks for a project first", async () => {
    const h = harness();
    await h.controller.startRun(canvas.blocks, canvas.connections);
    expect(h.controller.shownState).toMatchObject({ currentCommand: "Select a project before running", isRunning: false });
    expect(h.records.createRunRecord).not.toHaveBeenCalled();
  });

  it("records a canvas of proxy blocks as failed with nothing to execute", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    await h.controller.startRun([block("set-proxy-1", { proxyType: "http", proxyHost: "h", proxyPort: "8080" })], []);
    expect(h.controller.shownState).toMatchObject({ currentCommand: "No commands to execute", isRunning: true });
    expect(h.records.updateRunRecord).toHaveBeenCalledWith("run-1", "failed", 0, 0, "No commands to execute", [], {
      blocks_used: 1,
      connections_used: 0,
    });
    expect(h.scrapper.executeCommands).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.controller.shownState).toMatchObject({ isRunning: false, currentCommand: "", currentSessionId: null });
  });
});

describe("ending a run", () => {
  it("cancels, closes, stops the driver and records the run as cancelled; its answer is dropped", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    h.progress({});
    h.advanceClock(4200);
    await h.controller.endRun();
    expect(h.scrapper.cancelExecution).toHaveBeenCalledWith("S1");
    expect(h.scrapper.closeSession).toHaveBeenCalledWith("S1");
    expect(h.chrome.stopChromeDriverService).toHaveBeenCalledTimes(1);
    expect(h.records.updateRunRecord).toHaveBeenCalledWith("run-1", "cancelled", 4, 0, "Run ended by user", [], {
      blocks_used: 3,
      connections_used: 2,
    });
    expect(h.controller.shownState).toMatchObject({
      currentCommand: "Run ended",
      runProgress: 0,
      isRunning: false,
      isEndingRun: false,
      currentSessionId: null,
      blockRunStatuses: { "navigate-1": "error" },
    });

    h.progress({ status: "cancelled", message: "Cancelled at navigate" });
    h.executions[0].resolve({ success: false, message: "Execution cancelled by user", data: null, session_id: "S1" });
    await run;
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.controller.shownState).toMatchObject({ currentCommand: "Run ended", showRunResults: false, runResults: null });
    expect(h.controller.shownState.runStepTags).toHaveLength(1);
    expect(h.records.updateRunRecord).toHaveBeenCalledTimes(1);
  });

  it("never sends the request of a run ended while its record was being made", async () => {
    const h = harness();
    const created = deferred<{ id: string }>();
    h.records.createRunRecord.mockReturnValueOnce(created.promise);
    h.scrapper.cancelExecution.mockRejectedValueOnce("Session not found: S1");
    h.controller.setActiveProject("p1");
    const run = h.controller.startRun(canvas.blocks, canvas.connections);
    await h.controller.endRun();
    expect(h.controller.shownState.currentCommand).toBe("Run ended");
    expect(console.warn).toHaveBeenCalledWith("Failed to signal cancellation:", "Session not found: S1");
    created.resolve({ id: "run-9" });
    await run;
    await vi.advanceTimersByTimeAsync(3000);
    expect(h.scrapper.executeCommands).not.toHaveBeenCalled();
    expect(h.records.updateRunRecord).toHaveBeenCalledWith("run-9", "cancelled", 0, 0, "Run ended by user", [], {
      blocks_used: 3,
      connections_used: 2,
    });
    expect(h.controller.shownState.currentCommand).toBe("Run ended");
  });

  it("waits at most 1.5 s for the close", async () => {
    const h = harness();
    h.scrapper.closeSession.mockReturnValueOnce(new Promise(() => {}));
    h.controller.setActiveProject("p1");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    const ending = h.controller.endRun();
    await vi.advanceTimersByTimeAsync(1499);
    expect(h.controller.shownState.isEndingRun).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await ending;
    expect(h.controller.shownState).toMatchObject({ isEndingRun: false, currentCommand: "Run ended" });
  });

  it("leaves the driver running while another project runs, and reports a failed clean-up", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    h.controller.setActiveProject("p2");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    await h.controller.endRun();
    expect(h.chrome.stopChromeDriverService).not.toHaveBeenCalled();

    h.controller.setActiveProject("p1");
    h.chrome.stopChromeDriverService.mockRejectedValueOnce("no driver");
    await h.controller.endRun();
    expect(h.chrome.stopChromeDriverService).toHaveBeenCalledTimes(1);
    expect(h.controller.shownState.currentCommand).toBe("Run ended");

    h.controller.setActiveProject("p2");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    const chromeLoad = vi.fn(async () => Promise.reject(new Error("chunk failed")));
    (h.controller as unknown as { ports: RunPorts }).ports.loadChrome = chromeLoad;
    await h.controller.endRun();
    expect(h.controller.shownState).toMatchObject({
      currentCommand: "Run ended, but cleanup reported an error",
      isRunning: false,
    });
  });
});

describe("runs of several projects", () => {
  it("keeps each project's progress and shows it on return", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    h.controller.setActiveProject("p2");
    h.progress({ message: "Running navigate", loop_index: 2, loop_total: 3, loop_value: "http://u2" });
    expect(h.controller.shownState.runStepTags).toEqual([]);
    h.controller.setActiveProject("p1");
    expect(h.controller.shownState).toMatchObject({
      currentCommand: "Running navigate (2/3: http://u2)",
      executedCommands: 1,
      isRunning: true,
    });
  });

  it("drops events of unknown sessions and while the editor is away", async () => {
    const h = harness();
    h.controller.setActiveProject("p1");
    void h.controller.startRun(canvas.blocks, canvas.connections);
    await settle();
    h.progress({ session_id: "other" });
    h.controller.setAttached(false);
    h.progress({});
    expect(h.controller.shownState.runStepTags).toEqual([]);
  });
});
