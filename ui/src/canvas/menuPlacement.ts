import type { Point } from "../blocks/types";
import type { Size } from "./frameView";

// Kept between a menu and the window's edge when it has to be moved.
export const EDGE_GAP = 4;

// Where a menu of `size` opens for a click at `at` in a window of `bounds`: centred on the
// point and `above` pixels over it. Near the window's sides it is moved along them, and when it
// would cross the top it opens as far below the point instead, so it always lies in the window
// (a menu larger than the window keeps its top left corner in it).
export function placeMenu(at: Point, size: Size, bounds: Size, above = 8): { left: number; top: number } {
  const fit = (start: number, length: number, room: number) =>
    Math.max(EDGE_GAP, Math.min(start, room - length - EDGE_GAP));
  let top = at.y - above - size.height;
  if (top < EDGE_GAP) top = at.y + above;
  return { left: fit(at.x - size.width / 2, size.width, bounds.width), top: fit(top, size.height, bounds.height) };
}
