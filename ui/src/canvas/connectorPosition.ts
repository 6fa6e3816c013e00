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

export interface CardSize {
  width: number;
  height: number;
}

// The same anchor from the card's layer position and unscaled size: no layout is read, so
// every edge can be placed without measuring the drawn cards again.
export function anchorInLayer(position: Point, size: CardSize, connectorId: string, zoom: number): Point | undefined {
  const out = OUTSET / zoom;
  const { x, y } = position;
  const { width: w, height: h } = size;
  switch (connectorId) {
    case "top":
      return { x: x + w / 2, y: y - out };
    case "bottom":
      return { x: x + w / 2, y: y + h + out };
    case "left":
      return { x: x - out, y: y + h / 2 };
    case "right":
      return { x: x + w + out, y: y + h / 2 };
    case "true":
      return { x: x + w + out, y: y + h / 4 };
    case "false":
      return { x: x + w + out, y: y + (h * 3) / 4 };
    default:
      console.error(`Unknown connector id: ${connectorId}`);
      return undefined;
  }
}

// `areaOrigin` is the canvas area's top left in the card's own viewport (the frame's, when the
// card is drawn in the canvas frame).
export function getConnectorPosition(
  areaOrigin: (card: HTMLElement) => Pick<Rect, "left" | "top"> | null,
  cardEl: HTMLElement | null | undefined,
  blockId: string,
  connectorId: string,
  view: View,
): Point | undefined {
  const origin = cardEl?.isConnected ? areaOrigin(cardEl) : null;
  if (!cardEl || !origin) {
    console.warn(`No drawn card for block ${blockId}`);
    return undefined;
  }
  return anchorOnRect(cardEl.getBoundingClientRect(), origin, connectorId, view);
}
