import { describe, expect, it } from "vitest";
import { centredOrigin, frameToPage, GRID_CELL, gridPhase, panOfScroll, placement, placeView, ROOM, roomFor, type Size } from "./frameView";

const VIEWPORT = { width: 1008, height: 694 };
// The canvas area of the window at its smallest and at its default size, maximised on common
// screens, and on screens wider or taller than the content's least size.
const VIEWPORTS: Size[] = [
  { width: 752, height: 534 },
  VIEWPORT,
  { width: 1664, height: 974 },
  { width: 2048, height: 2048 },
  { width: 4624, height: 1334 },
  { width: 5120, height: 1440 },
  { width: 1440, height: 5120 },
  { width: 7424, height: 4122 },
];

// Where the layer's own origin appears in the frame's viewport.
const shownAt = (p: ReturnType<typeof placement>) => ({
  x: p.origin.x - p.scroll.x + p.shift.x,
  y: p.origin.y - p.scroll.y + p.shift.y,
});

describe("frame placement of a pan", () => {
  it.each([
    { x: 0, y: 0 },
    { x: 137, y: -42 },
    { x: -20012.5, y: 3.25 },
    { x: 0.5, y: -0.5 },
    { x: 2.4999, y: -7.75 },
  ])("pan %j is drawn where a transform by it would draw it, scrolled by whole pixels", (pan) => {
    const p = placement(pan, centredOrigin({ x: 0, y: 0 }, VIEWPORT));
    const at = shownAt(p);
    expect(at.x).toBeCloseTo(pan.x, 9);
    expect(at.y).toBeCloseTo(pan.y, 9);
    expect(Number.isInteger(p.scroll.x) && Number.isInteger(p.scroll.y)).toBe(true);
    expect(Math.abs(p.shift.x)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(p.shift.y)).toBeLessThanOrEqual(0.5);
    expect(panOfScroll(p.scroll, p.origin, p.shift)).toEqual({ x: at.x, y: at.y });
  });

  it("a drag keeps the origin, so only the scroll offset moves, and its fraction stays put", () => {
    const start = placeView({ x: 10.25, y: -2.5 }, centredOrigin({ x: 0, y: 0 }, VIEWPORT), VIEWPORT);
    for (const dx of [1, -8, 400, -700]) {
      const next = placeView({ x: 10.25 + dx, y: -2.5 + 2 * dx }, start.origin, VIEWPORT);
      expect(next.origin).toEqual(start.origin);
      expect(next.shift).toEqual(start.shift);
      expect(next.scroll).toEqual({ x: start.scroll.x - dx, y: start.scroll.y - 2 * dx });
    }
  });

  // A pan the content cannot hold as a scroll offset (past its edge) moves the layer's origin
  // instead; at rest, a quarter of the content from the middle is far enough to move it back.
  it.each([
    ["in the content while dragging", { x: ROOM / 3, y: 0 }, false, false],
    ["past the left of the content", { x: ROOM / 2 + 10, y: 0 }, false, true],
    ["past the bottom of the content", { x: 0, y: -ROOM / 2 }, false, true],
    ["near the middle at rest", { x: ROOM / 8, y: -ROOM / 8 }, true, false],
    ["far from the middle at rest", { x: ROOM / 3, y: 0 }, true, true],
  ])("a pan %s", (_, pan, settled, moved) => {
    const origin = centredOrigin({ x: 0, y: 0 }, VIEWPORT);
    const p = placeView(pan, origin, VIEWPORT, settled);
    expect(p.origin.x !== origin.x || p.origin.y !== origin.y).toBe(moved);
    expect(p.scroll.x).toBeGreaterThanOrEqual(0);
    expect(p.scroll.y).toBeGreaterThanOrEqual(0);
    expect(p.scroll.x).toBeLessThanOrEqual(ROOM - VIEWPORT.width);
    expect(p.scroll.y).toBeLessThanOrEqual(ROOM - VIEWPORT.height);
    expect(shownAt(p)).toEqual(pan);
  });
});

describe.each(VIEWPORTS)("a canvas area of $width x $height", (viewport) => {
  const room = roomFor(viewport);
  // The frame cuts a scroll offset short to what its content holds.
  const holds = (p: ReturnType<typeof placement>) =>
    p.scroll.x >= 0 && p.scroll.y >= 0 && p.scroll.x <= room.width - viewport.width && p.scroll.y <= room.height - viewport.height;

  it("has content larger than itself, and no smaller than the least size", () => {
    expect(room.width).toBeGreaterThan(viewport.width);
    expect(room.height).toBeGreaterThan(viewport.height);
    expect(room.width).toBeGreaterThanOrEqual(ROOM);
    expect(room.height).toBeGreaterThanOrEqual(ROOM);
  });

  // Every pan, at rest or in a drag from any origin the layer had, is a scroll offset the
  // content holds, and is drawn where a transform by the pan would draw it.
  it.each([
    { x: 0, y: 0 },
    { x: 264.5, y: -31.25 },
    { x: -3000, y: 2600 },
    { x: 20000.75, y: -9000 },
  ])("pan %j lies in the content", (pan) => {
    for (const origin of [centredOrigin({ x: 0, y: 0 }, viewport), { x: 0, y: 0 }, { x: -5000, y: 12000 }]) {
      for (const settled of [false, true]) {
        const p = placeView(pan, origin, viewport, settled);
        expect(holds(p), JSON.stringify({ origin, settled, p })).toBe(true);
        const at = shownAt(p);
        expect(at.x).toBeCloseTo(pan.x, 9);
        expect(at.y).toBeCloseTo(pan.y, 9);
      }
    }
  });

  // From the middle, a drag by a quarter of the area each way keeps the origin (the frame
  // only scrolls), and at rest a quarter of that is far enough from the edges to stay.
  it("a drag from the middle scrolls without moving the layer, and stays there at rest", () => {
    const start = placeView({ x: 0, y: 0 }, centredOrigin({ x: 0, y: 0 }, viewport), viewport, true);
    for (const [dx, dy] of [[1, 1], [-1, -1], [1, -1]]) {
      const pan = { x: (dx * Math.min(viewport.width, ROOM)) / 4, y: (dy * Math.min(viewport.height, ROOM)) / 4 };
      const dragged = placeView(pan, start.origin, viewport);
      expect(dragged.origin).toEqual(start.origin);
      const rest = placeView({ x: pan.x / 4, y: pan.y / 4 }, start.origin, viewport, true);
      expect(rest.origin).toEqual(start.origin);
    }
  });
});

describe("grid phase", () => {
  // Content lines lie at phase + k * cell; seen through the scroll offset they must fall on the
  // area's left and top edges and every cell from there, as the area's own grid does.
  it.each([0, 1, 19, 20, 29517, 30000, 59000, -7])("scroll %d puts the lines on the area's grid", (s) => {
    const phase = gridPhase({ x: s, y: s + 3 });
    for (const [offset, scroll] of [[phase.x, s], [phase.y, s + 3]]) {
      expect(offset).toBeGreaterThanOrEqual(0);
      expect(offset).toBeLessThan(GRID_CELL);
      expect((((offset - scroll) % GRID_CELL) + GRID_CELL) % GRID_CELL).toBe(0);
    }
  });
});

describe("frame to page", () => {
  it.each([
    [{ x: 5, y: 7 }, { left: 256, top: 105 }, { x: 261, y: 112 }],
    [{ x: -3, y: 0.5 }, { left: 0, top: 0 }, { x: -3, y: 0.5 }],
    [{ x: 5, y: 7 }, null, { x: 5, y: 7 }],
  ])("%j in a frame at %j is %j in the page", (p, frame, expected) => expect(frameToPage(p, frame)).toEqual(expected));
});
