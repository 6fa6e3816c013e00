import type { CanvasBlock, CanvasConnection } from "../blocks/types";

// The connections that lead back to a block on the current depth-first route, whatever their
// connectors: the edges that close a loop.
export function findLoopConnections(
  blocks: readonly Pick<CanvasBlock, "id">[],
  connections: readonly CanvasConnection[],
): Set<string> {
  const visited = new Set<string>();
  const onRoute = new Set<string>();
  const loops = new Set<string>();

  const visit = (u: string): void => {
    visited.add(u);
    onRoute.add(u);
    for (const c of connections) {
      if (c.fromBlockId !== u) continue;
      if (onRoute.has(c.toBlockId)) loops.add(c.id);
      else if (!visited.has(c.toBlockId)) visit(c.toBlockId);
    }
    onRoute.delete(u);
  };

  const targets = new Set(connections.map((c) => c.toBlockId));
  for (const b of blocks) if (!targets.has(b.id) && !visited.has(b.id)) visit(b.id);
  for (const b of blocks) if (!visited.has(b.id)) visit(b.id);
  return loops;
}
