// The run bookkeeping the canvas editor holds once: each project's run state, which session
// belongs to which project, and which sessions the user ended. Runs of several projects go on
// side by side; only the active project's state is shown.
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import type { CompiledCommand, CompiledWorkflow } from "../compiler/types";
import type { RunMetadata } from "../lib/types";
import { durationText, outputFilesOf, recordedSeconds, recordsCountOf, scrapedDataOf } from "./outcome";
import type { RunPorts, ScrapperApi } from "./ports";
import { applyProgress } from "./progress";
import {
  END_CLOSE_LIMIT_MS,
  NO_COMMANDS_MS,
  RESULTS_DELAY_MS,
  freshRunState,
  type BlockRunStatus,
  type BrowserConfig,
  type RunState,
  type RunStateChange,
  type ScrapperProgress,
  type ScrapperResponse,
} from "./types";

// What one run needs to settle its record, whoever gets there first: its answer or the user's End.
interface RunTicket {
  runId: string | null;
  metadata: RunMetadata;
  startedAt: number | null;
  settled: boolean;
}

export const ENDED_BY_USER = "Run ended by user";
export const NO_COMMANDS = "No commands to execute";

const errorText = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === "string" ? error : String(error);

export class RunController {
  private readonly runStates = new Map<string, RunState>();
  private readonly sessionProjects = new Map<string, string>();
  private readonly endedSessions = new Set<string>();
  private readonly tickets = new Map<string, RunTicket>();
  private activeProjectId: string | null = null;
  private shown: RunState = freshRunState();
  private attached = true;

  constructor(
    private readonly ports: RunPorts,
    private readonly onShown: (state: RunState) => void = () => {},
  ) {}

  get shownState(): RunState {
    return this.shown;
  }

  stateOf(projectId: string): RunState | undefined {
    return this.runStates.get(projectId);
  }

  // While the editor is gone, progress events are dropped.
  setAttached(attached: boolean): void {
    this.attached = attached;
  }

  setActiveProject(projectId: string | null): void {
    this.activeProjectId = projectId;
    this.show(projectId ? (this.runStates.get(projectId) ?? freshRunState()) : freshRunState());
  }

  // The pager turns pages of the shown copy only.
  setShownPage(page: number): void {
    this.show({ ...this.shown, stepTagPage: page });
  }

  updateRunState(projectId: string, change: RunStateChange): void {
    const prev = this.runStates.get(projectId) ?? freshRunState();
    const next = { ...prev, ...(typeof change === "function" ? change(prev) : change) };
    this.runStates.set(projectId, next);
    if (projectId === this.activeProjectId) this.show(next);
  }

  updateActive(change: RunStateChange): void {
    if (this.activeProjectId) this.updateRunState(this.activeProjectId, change);
  }

  handleProgress(payload: ScrapperProgress): void {
    if (!this.attached || this.endedSessions.has(payload.session_id)) return;
    const projectId = this.sessionProjects.get(payload.session_id);
    if (projectId === undefined) return;
    this.updateRunState(projectId, (s) => applyProgress(s, payload));
  }

  async startRun(blocks: readonly CanvasBlock[], connections: readonly CanvasConnection[]): Promise<void> {
    const projectId = this.activeProjectId;
    if (!projectId) {
      this.show({ ...this.shown, currentCommand: "Select a project before running", showStatusMessage: true });
      return;
    }
    const takenBlocks = [...blocks];
    const takenConnections = [...connections];
    const sessionId = this.ports.newSessionId();
    const ticket: RunTicket = {
      runId: null,
      metadata: { blocks_used: takenBlocks.length, connections_used: takenConnections.length },
      startedAt: null,
      settled: false,
    };
    this.sessionProjects.set(sessionId, projectId);
    this.endedSessions.delete(sessionId);
    this.tickets.set(sessionId, ticket);
    const update = (change: RunStateChange) => this.updateRunState(projectId, change);
    update({
      ...freshRunState(),
      isRunning: true,
      currentCommand: "Preparing...",
      currentSessionId: sessionId,
      showStatusMessage: true,
    });

    try {
      ticket.runId = (await this.ports.records.createRunRecord({ project_id: projectId, trigger_type: "manual" })).id;
    } catch (error) {
      console.error("Failed to create run record:", error);
    }
    // An End that came while the record was being made could not record it yet.
    if (this.isEnded(sessionId)) {
      this.recordEnded(sessionId);
      this.tickets.delete(sessionId);
      return;
    }

    let compiled: CompiledWorkflow;
    let scrapper: ScrapperApi;
    let response: ScrapperResponse;
    try {
      compiled = await this.ports.compile(takenBlocks, takenConnections);
      if (this.isEnded(sessionId)) return;
      if (compiled.commands.length === 0) return this.finishEmpty(projectId, sessionId, ticket);
      update({ currentCommand: `Initializing browser... (${compiled.commands.length} commands to execute)` });
      scrapper = await this.ports.loadScrapper();
      const config: BrowserConfig = {
        headless: this.ports.getHeadless(),
        window_size: [1920, 1080],
        timeout: 1800,
        proxy: compiled.proxyConfig ?? null,
      };
      // A run the user already ended is never sent: nothing could cancel it afterwards.
      if (this.isEnded(sessionId)) return;
      ticket.startedAt = this.ports.now();
      update({ currentCommand: "Executing commands...", runProgress: 50 });
      response = await scrapper.executeCommands(compiled.commands, config, sessionId);
    } catch (error) {
      return this.finishFailed(projectId, sessionId, ticket, error);
    }
    return this.finishAnswered(projectId, sessionId, ticket, compiled.commands, scrapper, response);
  }

  async endRun(): Promise<void> {
    const projectId = this.activeProjectId;
    if (!projectId || !this.shown.isRunning || this.shown.isEndingRun) return;
    const sessionId = this.shown.currentSessionId;
    if (sessionId) {
      this.endedSessions.add(sessionId);
      this.recordEnded(sessionId);
    }
    const update = (change: RunStateChange) => this.updateRunState(projectId, change);
    update({ isEndingRun: true, currentCommand: "Ending run and closing browser session..." });
    try {
      const scrapper = await this.ports.loadScrapper();
      const chrome = await this.ports.loadChrome();
      if (sessionId) {
        try {
          await scrapper.cancelExecution(sessionId);
        } catch (error) {
          console.warn("Failed to signal cancellation:", error);
        }
        const closing = scrapper.closeSession(sessionId).then(
          () => undefined,
          (error) => console.warn("Failed to close browser session:", error),
        );
        await Promise.race([closing, this.delay(END_CLOSE_LIMIT_MS)]);
      }
      if (!this.anotherProjectRuns(projectId)) {
        try {
          await chrome.stopChromeDriverService();
        } catch (error) {
          console.warn("Failed to stop ChromeDriver service:", error);
        }
      }
      update((s) => ({ currentCommand: "Run ended", runProgress: 0, blockRunStatuses: endRunningMarks(s.blockRunStatuses) }));
    } catch (error) {
      console.error("Failed to hard end execution:", error);
      update({ currentCommand: "Run ended, but cleanup reported an error" });
    } finally {
      update({ isRunning: false, isEndingRun: false, currentSessionId: null });
      if (sessionId) this.sessionProjects.delete(sessionId);
    }
  }

  private finishEmpty(projectId: string, sessionId: string, ticket: RunTicket): void {
    this.updateRunState(projectId, { currentCommand: NO_COMMANDS });
    // The record gets a final status, or the history would show it running for ever.
    this.settle(ticket, "failed", 0, NO_COMMANDS, "Failed to update run record:");
    this.ports.setTimeout(() => {
      this.sessionProjects.delete(sessionId);
      this.tickets.delete(sessionId);
      if (this.isEnded(sessionId)) return;
      this.updateRunState(projectId, { isRunning: false, currentCommand: "", currentSessionId: null });
    }, NO_COMMANDS_MS);
  }

  private async finishAnswered(
    projectId: string,
    sessionId: string,
    ticket: RunTicket,
    commands: CompiledCommand[],
    scrapper: ScrapperApi,
    response: ScrapperResponse,
  ): Promise<void> {
    if (this.isEnded(sessionId)) return;
    ticket.settled = true;
    const update = (change: RunStateChange) => this.updateRunState(projectId, change);
    const answeredSession = response.session_id ?? null;
    if (answeredSession) update({ currentSessionId: answeredSession });
    const elapsed = durationText((this.ports.now() - (ticket.startedAt ?? this.ports.now())) / 1000);
    update({
      runResults: {
        success: response.success,
        message: response.message,
        data: response.data,
        commands,
        duration: elapsed,
        timestamp: this.ports.localTimestamp(),
        sessionId: answeredSession,
      },
      runProgress: 100,
      currentCommand: response.success ? `✅ Completed in ${elapsed}s` : `❌ ${response.message}`,
    });
    if (ticket.runId !== null) await this.recordAnswer(ticket.runId, ticket.metadata, response, elapsed);
    if (answeredSession) {
      try {
        await scrapper.closeSession(answeredSession);
      } catch (error) {
        console.error("Failed to close browser session:", error);
      }
    }
    this.showResultsLater(projectId, sessionId);
  }

  private async recordAnswer(runId: string, metadata: RunMetadata, response: ScrapperResponse, elapsed: string) {
    const { success, data } = response;
    try {
      await this.ports.records.updateRunRecord(
        runId,
        success ? "success" : "failed",
        recordedSeconds(elapsed),
        success ? recordsCountOf(data) : 0,
        success ? undefined : response.message,
        outputFilesOf(runId, success, data),
        metadata,
      );
    } catch (error) {
      console.error("Failed to update run record:", error);
      return;
    }
    if (!success || data === null || data === undefined) return;
    try {
      await this.ports.records.storeRunScrapedData(runId, scrapedDataOf(data));
    } catch (error) {
      console.error("Failed to store scraped data:", error);
    }
  }

  private async finishFailed(projectId: string, sessionId: string, ticket: RunTicket, error: unknown): Promise<void> {
    if (this.isEnded(sessionId)) return;
    ticket.settled = true;
    console.error("❌ Error running scraper:", error);
    const message = errorText(error);
    this.updateRunState(projectId, {
      runResults: {
        success: false,
        message,
        data: null,
        commands: [],
        duration: "0",
        timestamp: this.ports.localTimestamp(),
      },
      currentCommand: `❌ ${message}`,
    });
    if (ticket.runId !== null) {
      try {
        await this.ports.records.updateRunRecord(ticket.runId, "failed", 0, 0, message, [], ticket.metadata);
      } catch (updateError) {
        console.error("Failed to update run record with error:", updateError);
      }
    }
    if (this.sessionProjects.has(sessionId)) {
      try {
        await (await this.ports.loadScrapper()).closeSession(sessionId);
      } catch (closeError) {
        console.error("Failed to close browser session:", closeError);
      }
    }
    this.showResultsLater(projectId, sessionId);
  }

  private showResultsLater(projectId: string, sessionId: string): void {
    this.ports.setTimeout(() => {
      this.sessionProjects.delete(sessionId);
      this.tickets.delete(sessionId);
      if (this.isEnded(sessionId)) return;
      this.updateRunState(projectId, { showRunResults: true, isRunning: false, currentSessionId: null });
    }, RESULTS_DELAY_MS);
  }

  // An ended run keeps no "running" record: it is marked cancelled as soon as its record id is known.
  private recordEnded(sessionId: string): void {
    const ticket = this.tickets.get(sessionId);
    if (!ticket || ticket.settled || ticket.runId === null) return;
    const elapsed = ticket.startedAt === null ? 0 : recordedSeconds(durationText((this.ports.now() - ticket.startedAt) / 1000));
    this.settle(ticket, "cancelled", elapsed, ENDED_BY_USER, "Failed to update run record:");
    this.tickets.delete(sessionId);
  }

  private settle(ticket: RunTicket, status: string, duration: number, message: string, consoleText: string): void {
    ticket.settled = true;
    if (ticket.runId === null) return;
    this.ports.records
      .updateRunRecord(ticket.runId, status, duration, 0, message, [], ticket.metadata)
      .catch((error) => console.error(consoleText, error));
  }

  private isEnded(sessionId: string): boolean {
    return this.endedSessions.has(sessionId);
  }

  private anotherProjectRuns(projectId: string): boolean {
    for (const [id, state] of this.runStates) if (id !== projectId && state.isRunning) return true;
    return false;
  }

  private delay(ms: number): Promise<void> {
    return new Promise((resolve) => this.ports.setTimeout(resolve, ms));
  }

  private show(state: RunState): void {
    this.shown = state;
    this.onShown(state);
  }
}

function endRunningMarks(marks: Record<string, BlockRunStatus>): Record<string, BlockRunStatus> {
  const next: Record<string, BlockRunStatus> = {};
  for (const [id, mark] of Object.entries(marks)) next[id] = mark === "running" ? "error" : mark;
  return next;
}
