// Shapes of one project's run as the page follows it, and of what the executor sends back.
import type { CompiledCommand, ProxyConfig } from "../compiler/types";

export type BlockRunStatus = "running" | "success" | "error";

export interface StepTag {
  id: string;
  label: string;
  status: string;
}

export interface RunResults {
  success: boolean;
  message: string;
  data: unknown;
  commands: CompiledCommand[];
  duration: string;
  timestamp: string;
  sessionId?: string | null;
}

export interface RunState {
  isRunning: boolean;
  runProgress: number;
  executedCommands: number;
  currentCommand: string;
  runResults: RunResults | null;
  showRunResults: boolean;
  currentSessionId: string | null;
  isEndingRun: boolean;
  showStatusMessage: boolean;
  blockRunStatuses: Record<string, BlockRunStatus>;
  blockIterations: Record<string, number>;
  runStepTags: StepTag[];
  stepTagPage: number;
}

export type RunStateChange = Partial<RunState> | ((state: RunState) => Partial<RunState>);

export interface BrowserConfig {
  headless: boolean;
  window_size: [number, number];
  timeout: number;
  proxy: ProxyConfig | null;
}

export interface ScrapperRequest {
  commands: CompiledCommand[];
  session_id: string;
  browser_config: BrowserConfig;
}

export interface ScrapperResponse {
  success: boolean;
  message: string;
  data: unknown;
  session_id?: string | null;
}

export interface ScrapperProgress {
  session_id: string;
  block_id?: string | null;
  command_name: string;
  status: string;
  progress: number;
  executed_commands?: number;
  total_commands?: number;
  message?: string | null;
  loop_start_block_id?: string | null;
  loop_index?: number | null;
  loop_total?: number | null;
  loop_value?: string | null;
}

export const freshRunState = (): RunState => ({
  isRunning: false,
  runProgress: 0,
  executedCommands: 0,
  currentCommand: "",
  runResults: null,
  showRunResults: false,
  currentSessionId: null,
  isEndingRun: false,
  showStatusMessage: true,
  blockRunStatuses: {},
  blockIterations: {},
  runStepTags: [],
  stepTagPage: 0,
});

export const MAX_STEP_TAGS = 40;
export const stepsPerPage = 2;
export const NO_COMMANDS_MS = 2000;
export const RESULTS_DELAY_MS = 1000;
export const END_CLOSE_LIMIT_MS = 1500;
