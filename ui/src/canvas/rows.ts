import type { BlockConfig, CanvasBlock, CanvasConnection } from "../blocks/types";
import type { BlockRow, ConnectionRow } from "../lib/types";

// What a load needs of the stored rows; the rows may carry more.
export type StoredBlockRow = Pick<BlockRow, "block_id" | "block_type" | "title" | "description" | "position_x" | "position_y" | "config">;
export type StoredConnectionRow = Pick<
  ConnectionRow,
  "id" | "from_block_id" | "from_connector_id" | "to_block_id" | "to_connector_id"
>;

export interface CanvasDetails {
  project: { id: string };
  blocks: StoredBlockRow[];
  connections: StoredConnectionRow[];
}

export interface CanvasRows {
  blocks: BlockRow[];
  connections: ConnectionRow[];
}

// Row ids are unique across all projects, and an imported project keeps its source's block ids,
// so the project id is part of the row id. The block id itself stays as it is.
export function blockRowId(blockId: string, projectId: string): string {
  return `${blockId}-db-${projectId}`;
}

export function toCanvasRows(
  projectId: string | null | undefined,
  blocks: readonly CanvasBlock[],
  connections: readonly CanvasConnection[],
  now: Date,
): CanvasRows {
  if (!projectId) return { blocks: [], connections: [] };
  const time = now.toISOString();
  return {
    blocks: blocks.map((b) => ({
      id: blockRowId(b.id, projectId),
      project_id: projectId,
      block_id: b.id,
      block_type: b.type,
      title: b.title,
      description: b.description,
      position_x: b.position.x,
      position_y: b.position.y,
      config: JSON.stringify(b.config),
      created_at: time,
      updated_at: time,
    })),
    connections: connections.map((c) => ({
      id: c.id,
      project_id: projectId,
      from_block_id: c.fromBlockId,
      from_connector_id: c.fromConnectorId,
      to_block_id: c.toBlockId,
      to_connector_id: c.toConnectorId,
      created_at: time,
    })),
  };
}

// A stored configuration that is not a JSON object reads as an empty one rather than
// breaking the whole canvas.
export function parseStoredConfig(text: string): BlockConfig {
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as BlockConfig) : {};
  } catch {
    return {};
  }
}

export function fromCanvasRows(details: Pick<CanvasDetails, "blocks" | "connections">): {
  blocks: CanvasBlock[];
  connections: CanvasConnection[];
} {
  return {
    blocks: details.blocks.map((r) => ({
      id: r.block_id,
      type: r.block_type,
      title: r.title,
      description: r.description ?? "",
      position: { x: r.position_x, y: r.position_y },
      config: parseStoredConfig(r.config),
    })),
    connections: details.connections.map((r) => ({
      id: r.id,
      fromBlockId: r.from_block_id,
      fromConnectorId: r.from_connector_id,
      toBlockId: r.to_block_id,
      toConnectorId: r.to_connector_id,
    })),
  };
}
