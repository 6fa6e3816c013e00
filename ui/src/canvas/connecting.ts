import type { CanvasConnection } from "../blocks/types";

export interface ConnectorRef {
  blockId: string;
  connectorId: string;
}

export type SecondClick = "cancel" | "refuse-self" | "duplicate" | "connect";

// What a click on a connector does while a connection is being made (before anchors are read).
export function judgeSecondClick(
  start: ConnectorRef,
  clicked: ConnectorRef,
): Exclude<SecondClick, "duplicate" | "connect"> | undefined {
  if (start.blockId !== clicked.blockId) return undefined;
  return start.connectorId === clicked.connectorId ? "cancel" : "refuse-self";
}

export function connectionExists(
  start: ConnectorRef,
  end: ConnectorRef,
  connections: readonly CanvasConnection[],
): boolean {
  return connections.some(
    (c) =>
      (c.fromBlockId === start.blockId &&
        c.fromConnectorId === start.connectorId &&
        c.toBlockId === end.blockId &&
        c.toConnectorId === end.connectorId) ||
      (c.fromBlockId === end.blockId &&
        c.fromConnectorId === end.connectorId &&
        c.toBlockId === start.blockId &&
        c.toConnectorId === start.connectorId),
  );
}

export function newConnection(start: ConnectorRef, end: ConnectorRef, now: number): CanvasConnection {
  return {
    id: `conn-${now}`,
    fromBlockId: start.blockId,
    fromConnectorId: start.connectorId,
    toBlockId: end.blockId,
    toConnectorId: end.connectorId,
  };
}
