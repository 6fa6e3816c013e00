import type { Point } from "../blocks/types";

export interface EdgeCurve {
  from: Point;
  c1: Point;
  c2: Point;
  to: Point;
}

// A cubic curve whose handles leave and enter along the connectors' sides.
export function edgePath(from: Point, to: Point, fromSide: string, toSide: string): string {
  const { c1, c2 } = edgeCurve(from, to, fromSide, toSide);
  const n = (v: number) => String(v);
  return `M ${n(from.x)} ${n(from.y)} C ${n(c1.x)} ${n(c1.y)}, ${n(c2.x)} ${n(c2.y)}, ${n(to.x)} ${n(to.y)}`;
}

// The box holding the curve: a cubic lies inside the hull of its four points.
export function curveBounds({ from, c1, c2, to }: EdgeCurve) {
  const xs = [from.x, c1.x, c2.x, to.x];
  const ys = [from.y, c1.y, c2.y, to.y];
  return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
}

export function edgeCurve(from: Point, to: Point, fromSide: string, toSide: string): EdgeCurve {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const h = Math.min(Math.max(0.3 * Math.sqrt(dx * dx + dy * dy), 30), 150);

  const c1 = { ...from };
  if (fromSide === "top") c1.y -= h;
  else if (fromSide === "bottom") c1.y += h;
  else if (fromSide === "left") c1.x -= h;
  else if (fromSide === "right") c1.x += h;

  const c2 = { ...to };
  if (Math.abs(dx) > Math.abs(dy)) {
    if (dx > 0 && (toSide === "top" || toSide === "bottom" || toSide === "left")) c2.x = to.x - h;
    if (dx <= 0 && (toSide === "top" || toSide === "bottom" || toSide === "right")) c2.x = to.x + h;
  } else {
    if (dy > 0 && (toSide === "left" || toSide === "right" || toSide === "top")) c2.y = to.y - h;
    if (dy <= 0 && (toSide === "left" || toSide === "right" || toSide === "bottom")) c2.y = to.y + h;
  }
  if (toSide === "top" && c2.y === to.y) c2.y -= h;
  else if (toSide === "bottom" && c2.y === to.y) c2.y += h;
  else if (toSide === "left" && c2.x === to.x) c2.x -= h;
  else if (toSide === "right" && c2.x === to.x) c2.x += h;

  return { from, c1, c2, to };
}

// Stroke widths follow the zoom inversely so lines stay visible and clickable at every zoom.
export function edgeWidths(zoom: number, hovered: boolean) {
  return {
    halo: Math.max(2, 3 / zoom),
    hit: Math.max(10, 14 / zoom),
    line: hovered ? Math.max(1.5, 2.5 / zoom) : Math.max(1, 1.5 / zoom),
  };
}

export type EdgeTone = "hover" | "amber" | "green" | "red" | "blue";

export function edgeTone(hovered: boolean, isBackEdge: boolean, fromConnectorId: string): EdgeTone {
  if (hovered) return "hover";
  if (isBackEdge) return "amber";
  if (fromConnectorId === "true") return "green";
  if (fromConnectorId === "false") return "red";
  return "blue";
}

export const EDGE_COLORS: Record<EdgeTone, string> = {
  hover: "#ffffff",
  amber: "#f1c21b",
  green: "#42be65",
  red: "#fa4d56",
  blue: "#4589ff",
};
