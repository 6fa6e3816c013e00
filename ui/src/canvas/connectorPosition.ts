import type { Point } from "../blocks/types";
import type { View } from "./view";

interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

const OUTSET = 10;

// The anchor of a connector on a drawn card, 10 screen pixels outside it, in layer units.
export function anchorOnRect(card: Rect, canvas: Pick<Rect, "left" | "top">, connectorId: string, view: View): Point | undefined {
  const midX = card.left + card.width / 2;
  const midY = card.top + card.height / 2;
  let p: Point;
  switch (connectorId) {
    case "top":
      p = { x: midX, y: card.top - OUTSET };
      break;
    case "bottom":
      p = { x: midX, y: card.bottom + OUTSET };
      break;
    case "left":
      p = { x: card.left - OUTSET, y: midY };
      break;
    case "right":
      p = { x: card.right + OUTSET, y: midY };
      break;
    case "true":
      p = { x: card.right + OUTSET, y: card.top + card.height / 4 };
      break;
    case "false":
      p = { x: card.right + OUTSET, y: card.top + (card.height * 3) / 4 };
      break;
    default:
      console.error(`Unknown connector id: ${connectorId}`);
      return undefined;
  }
  return { x: (p.x - canvas.left - view.pan.x) / view.zoom, y: (p.y - canvas.top - view.pan.y) / view.zoom };
}

export function getConnectorPosition(
  canvasEl: HTMLElement | null,
  cardEl: HTMLElement | null | undefined,
  blockId: string,
  connectorId: string,
  view: View,
): Point | undefined {
  if (!canvasEl || !cardEl || !cardEl.isConnected) {
    console.warn(`No drawn card for block ${blockId}`);
    return undefined;
  }
  return anchorOnRect(cardEl.getBoundingClientRect(), canvasEl.getBoundingClientRect(), connectorId, view);
}
