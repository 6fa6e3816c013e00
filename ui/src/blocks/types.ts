// Shapes the canvas, the cards, the configuration dialog and the compiler share.

export type BlockClass = "input" | "process" | "output";

export type ConnectorId = "left" | "right" | "true" | "false" | "top" | "bottom";

export type BlockConfig = Record<string, unknown>;

export interface Point {
  x: number;
  y: number;
}

export interface CanvasBlock {
  id: string;
  type: string;
  title: string;
  description: string;
  position: Point;
  config: BlockConfig;
}

export interface CanvasConnection {
  id: string;
  fromBlockId: string;
  fromConnectorId: string;
  toBlockId: string;
  toConnectorId: string;
}
