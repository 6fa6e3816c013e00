import { blockKindOf } from "../blocks/kinds";
import { isConditionKind } from "../blocks/registry";
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import { blockToCommand } from "./blockToCommand";
import { readProxyConfig } from "./proxy";
import type { CompiledCommand, CompiledWorkflow, FlowControl, NextNode } from "./types";

const isProxyBlock = (b: Pick<CanvasBlock, "id">) => blockKindOf(b.id) === "set-proxy";

function conditionOf(kind: string, connectorId: string): NextNode["condition"] {
  if (isConditionKind(kind) && (connectorId === "true" || connectorId === "false")) return connectorId;
  return "always";
}

function flowControlOf(blockId: string, links: readonly CanvasConnection[]): FlowControl {
  const kind = blockKindOf(blockId);
  const nextNodes = links
    .filter((l) => l.fromBlockId === blockId)
    .map((l) => ({ targetId: l.toBlockId, condition: conditionOf(kind, l.fromConnectorId) }));
  return { hasNext: nextNodes.length > 0, nextNodes };
}

// Depth-first build from every root; each reachable block becomes one command, annotated with
// its place in the graph so the executor can walk it without the canvas.
export function buildCommands(
  blocks: readonly CanvasBlock[],
  connections: readonly CanvasConnection[],
): CompiledCommand[] {
  const proxyIds = new Set(blocks.filter(isProxyBlock).map((b) => b.id));
  const nodes = blocks.filter((b) => !proxyIds.has(b.id));
  const links = connections.filter((c) => !proxyIds.has(c.fromBlockId));
  const targets = new Set(links.map((l) => l.toBlockId));
  const roots = nodes.filter((n) => !targets.has(n.id));
  const nodeById = new Map<string, CanvasBlock>();
  for (const n of nodes) if (!nodeById.has(n.id)) nodeById.set(n.id, n);

  const built = new Map<string, CompiledCommand>();
  const order: CompiledCommand[] = [];

  const build = (id: string, route: string[], count: number): void => {
    const existing = built.get(id);
    if (existing) {
      if (count > (existing.parameters.__execution_count as number)) existing.parameters.__execution_count = count;
      return;
    }
    const node = nodeById.get(id);
    if (!node) return;
    const mapped = blockToCommand(node);
    if (!mapped) return;
    const command: CompiledCommand = {
      command_name: mapped.command_name,
      parameters: {
        ...mapped.parameters,
        __block_id: id,
        __execution_count: count,
        __execution_path: route.length === 0 ? "" : [...route, id].join(" -> "),
        __flow_control: flowControlOf(id, links),
      },
    };
    built.set(id, command);
    order.push(command);
    const nextRoute = [...route, id];
    for (const link of links) {
      if (link.fromBlockId !== id) continue;
      build(link.toBlockId, nextRoute, nextRoute.includes(link.toBlockId) ? 2 : 1);
    }
  };

  for (const root of roots) build(root.id, [], 1);
  return order;
}

export async function compileWorkflow(
  blocks: readonly CanvasBlock[],
  connections: readonly CanvasConnection[],
): Promise<CompiledWorkflow> {
  const proxyConfig = readProxyConfig(blocks);
  const commands = buildCommands(blocks, connections);
  console.log("🔧 Generated commands with flow control:", commands);
  return { commands, proxyConfig };
}
