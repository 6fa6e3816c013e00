import type { Point } from "../blocks/types";

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 5;
export const ZOOM_STEP = 0.1;

export interface View {
  zoom: number;
  pan: Point;
}

export interface CanvasOrigin {
  left: number;
  top: number;
}

export function screenToLayer(view: View, origin: CanvasOrigin, sx: number, sy: number): Point {
  return { x: (sx - origin.left - view.pan.x) / view.zoom, y: (sy - origin.top - view.pan.y) / view.zoom };
}

// With a screen point, the layer point under it stays in place; without one only the zoom changes.
export function zoomBy(view: View, step: number, point?: Point, origin?: CanvasOrigin): View {
  const zoom = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, view.zoom + step));
  if (!point || !origin) return { zoom, pan: view.pan };
  const c = screenToLayer(view, origin, point.x, point.y);
  return { zoom, pan: { x: point.x - origin.left - c.x * zoom, y: point.y - origin.top - c.y * zoom } };
}

// Offsets 44 and 50 put a new block near, not exactly at, the centre of the view.
export function newBlockPosition(view: View, width: number, height: number): Point {
  return {
    x: (width / 2 - view.pan.x) / view.zoom - 44,
    y: (height / 2 - view.pan.y) / view.zoom - 50,
  };
}

export function zoomPercent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
