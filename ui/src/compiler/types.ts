export interface NextNode {
  targetId: string;
  condition: "true" | "false" | "always";
}

export interface FlowControl {
  hasNext: boolean;
  nextNodes: NextNode[];
}

export type CommandParameters = Record<string, unknown>;

export interface CompiledCommand {
  command_name: string;
  parameters: CommandParameters;
}

export interface ProxyConfig {
  proxy_type: unknown;
  host?: unknown;
  port?: number | null;
}

export interface CompiledWorkflow {
  commands: CompiledCommand[];
  proxyConfig: ProxyConfig | null;
}
