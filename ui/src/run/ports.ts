// What the run control needs from outside the page's own logic, so it can be driven by tests.
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import type { CompiledWorkflow } from "../compiler/types";
import type { OutputFile, RunMetadata } from "../lib/types";
import type { BrowserConfig, ScrapperProgress, ScrapperResponse } from "./types";

export interface ScrapperApi {
  executeCommands(commands: CompiledWorkflow["commands"], config: BrowserConfig, sessionId: string): Promise<ScrapperResponse>;
  cancelExecution(sessionId: string): Promise<unknown>;
  closeSession(sessionId: string): Promise<unknown>;
  onExecutionProgress(handler: (payload: ScrapperProgress) => void): Promise<() => void>;
}

export interface RunRecordApi {
  createRunRecord(request: { project_id: string; trigger_type: string }): Promise<{ id: string }>;
  updateRunRecord(
    runId: string,
    status: string,
    duration: number,
    recordsExtracted: number,
    errorMessage: string | undefined,
    outputFiles: OutputFile[],
    metadata: RunMetadata,
  ): Promise<unknown>;
  storeRunScrapedData(runId: string, data: unknown): Promise<unknown>;
}

export interface RunPorts {
  loadScrapper(): Promise<ScrapperApi>;
  loadChrome(): Promise<{ stopChromeDriverService(): Promise<unknown> }>;
  records: RunRecordApi;
  getHeadless(): boolean;
  compile(blocks: readonly CanvasBlock[], connections: readonly CanvasConnection[]): Promise<CompiledWorkflow>;
  newSessionId(): string;
  // Milliseconds from any fixed origin; only differences are read.
  now(): number;
  localTimestamp(): string;
  setTimeout(fn: () => void, ms: number): unknown;
}
