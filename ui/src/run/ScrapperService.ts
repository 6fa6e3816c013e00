// The page's one way to the executor. Loaded as its own script file the first time a run needs it.
import type { CompiledCommand } from "../compiler/types";
import { invoke, listen } from "../lib/bridge";
import type { BrowserConfig, ScrapperProgress, ScrapperRequest, ScrapperResponse } from "./types";

export interface ScrapperBridge {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (event: { payload: T }) => void): Promise<() => void>;
}

export class ScrapperService {
  private static instance: ScrapperService | null = null;

  constructor(private readonly bridge: ScrapperBridge) {}

  static getInstance(): ScrapperService {
    if (!ScrapperService.instance) ScrapperService.instance = new ScrapperService({ invoke, listen });
    return ScrapperService.instance;
  }

  private async call<T>(failureText: string, command: string, args?: Record<string, unknown>): Promise<T> {
    try {
      return await this.bridge.invoke<T>(command, args);
    } catch (error) {
      console.error(failureText, error);
      throw error;
    }
  }

  getAvailableCommands(): Promise<Record<string, unknown>> {
    return this.call("Failed to get available commands:", "get_available_commands");
  }

  executeCommands(commands: CompiledCommand[], browserConfig: BrowserConfig, sessionId: string): Promise<ScrapperResponse> {
    const request: ScrapperRequest = { commands, session_id: sessionId, browser_config: browserConfig };
    return this.call("Failed to execute scrapper commands:", "execute_scrapper_commands", { request });
  }

  cancelExecution(sessionId: string): Promise<null> {
    return this.call("Failed to cancel execution:", "cancel_scrapper_execution", { sessionId });
  }

  closeSession(sessionId: string): Promise<null> {
    return this.call("Failed to close session:", "close_scrapper_session", { sessionId });
  }

  onExecutionProgress(handler: (payload: ScrapperProgress) => void): Promise<() => void> {
    return this.bridge.listen<ScrapperProgress>("scrapper-progress", (event) => handler(event.payload));
  }
}
