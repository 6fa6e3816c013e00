import { blockKindOf } from "../blocks/kinds";
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import { findLoopConnections } from "../compiler/findLoopConnections";

const longList = (v: unknown) => Array.isArray(v) && v.length > 1;

// Back edges and the blocks that take part in loops, including multi-input blocks.
export function loopMarks(blocks: readonly CanvasBlock[], connections: readonly CanvasConnection[]) {
  const backEdges = findLoopConnections(blocks, connections);
  const loopBlocks = new Set<string>();
  for (const c of connections) {
    if (!backEdges.has(c.id)) continue;
    loopBlocks.add(c.fromBlockId);
    loopBlocks.add(c.toBlockId);
  }
  for (const b of blocks) {
    const kind = blockKindOf(b.id);
    if ((kind === "navigate" && longList(b.config?.urls)) || (kind === "type-text" && longList(b.config?.texts))) {
      loopBlocks.add(b.id);
    }
  }
  return { backEdges, loopBlocks };
}
