import type { Point } from "../blocks/types";

// The canvas is drawn in a frame whose content is a block of at least ROOM pixels each way; the
// layer sits at an origin inside it and a pan is the frame's scroll offset, which WebKit moves
// by copying pixels instead of painting the canvas again. WebKit draws the content through
// single-precision offsets: past about 4000 pixels a layer placed at a fraction of a pixel (a
// zoom at the pointer) is drawn a shade off where the page itself would draw it, so the content
// is kept that small, unless the canvas area with MARGIN on either side needs more: the frame
// cuts a scroll offset past its content short, and the layer would be drawn off the pointer.
// A drag that runs past the content's edge moves the layer's origin instead, which costs one
// full repaint.
export const ROOM = 4096;
export const MARGIN = 1024;
// The grid's cell, as the page's `.canvas-grid` draws it.
export const GRID_CELL = 20;

export interface Size {
  width: number;
  height: number;
}

// Where the layer lies in the frame for a pan: the whole pixels of the pan are the scroll
// offset, and what is left of a pixel moves the layer itself, so the picture is the one a
// transform by the pan would draw.
export interface Placement {
  origin: Point;
  scroll: Point;
  shift: Point;
}

const axis = (pan: number, origin: number) => {
  const whole = Math.round(pan);
  return { scroll: origin - whole, shift: pan - whole };
};

export function placement(pan: Point, origin: Point): Placement {
  const x = axis(pan.x, origin.x);
  const y = axis(pan.y, origin.y);
  return { origin, scroll: { x: x.scroll, y: y.scroll }, shift: { x: x.shift, y: y.shift } };
}

// The content's size for a viewport: always larger than it, so any pan's scroll offset can lie
// in it with room to spare.
export function roomFor(viewport: Size): Size {
  const side = (view: number) => Math.max(ROOM, Math.ceil(view) + 2 * MARGIN);
  return { width: side(viewport.width), height: side(viewport.height) };
}

// The origin that puts a pan's scroll offset in the middle of the content.
export function centredOrigin(pan: Point, viewport: Size): Point {
  const room = roomFor(viewport);
  return {
    x: Math.round(pan.x) + Math.floor((room.width - viewport.width) / 2),
    y: Math.round(pan.y) + Math.floor((room.height - viewport.height) / 2),
  };
}

// Whether a scroll offset lies in the content with `slack` to spare on either side; at rest
// the slack is a quarter of ROOM, or a third of what the content leaves beside a large area.
const within = (scroll: number, view: number, room: number, settled: boolean) => {
  const slack = settled ? Math.min(ROOM / 4, (room - view) / 3) : 0;
  return scroll >= slack && scroll <= room - view - slack;
};

// Keeps the origin while the pan's scroll offset lies in the content. At rest (`settled`) the
// layer is moved back to the middle once little of the content is left on either side, so the
// next drag has room whichever way it goes.
export function placeView(pan: Point, origin: Point, viewport: Size, settled = false): Placement {
  const kept = placement(pan, origin);
  const room = roomFor(viewport);
  if (within(kept.scroll.x, viewport.width, room.width, settled) && within(kept.scroll.y, viewport.height, room.height, settled)) {
    return kept;
  }
  return placement(pan, centredOrigin(pan, viewport));
}

// The grid's offset in the content that draws its lines where the canvas area's own grid would
// lie: on the area's left and top edge and every cell from there.
export function gridPhase(scroll: Point): Point {
  const phase = (v: number) => ((v % GRID_CELL) + GRID_CELL) % GRID_CELL;
  return { x: phase(scroll.x), y: phase(scroll.y) };
}

// The pan a scroll offset shows, for a scroll the frame made on its own (an element it
// brought into view).
export function panOfScroll(scroll: Point, origin: Point, shift: Point): Point {
  return { x: origin.x - scroll.x + shift.x, y: origin.y - scroll.y + shift.y };
}

// A point in the frame's viewport, in the page's: the frame's own top left is added.
export function frameToPage(point: Point, frame: { left: number; top: number } | null | undefined): Point {
  return frame ? { x: point.x + frame.left, y: point.y + frame.top } : point;
}
