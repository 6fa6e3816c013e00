import { describe, expect, it } from "vitest";
import { EDGE_GAP, placeMenu } from "./menuPlacement";

// The edge menu's button at the window's smallest size.
const MENU = { width: 146, height: 31 };
const WINDOW = { width: 1024, height: 640 };

describe("menu placement", () => {
  it.each([
    ["in the open", { x: 500, y: 300 }, { left: 427, top: 261 }],
    ["20 px from the right edge", { x: 1004, y: 300 }, { left: 1024 - 146 - EDGE_GAP, top: 261 }],
    ["at the left edge", { x: 3, y: 300 }, { left: EDGE_GAP, top: 261 }],
    ["near the top, so it opens below", { x: 500, y: 30 }, { left: 427, top: 38 }],
    ["in the bottom right corner", { x: 1023, y: 639 }, { left: 1024 - 146 - EDGE_GAP, top: 600 }],
    ["in the top left corner", { x: 0, y: 0 }, { left: EDGE_GAP, top: 8 }],
  ])("a click %s", (_, at, expected) => {
    const p = placeMenu(at, MENU, WINDOW);
    expect(p).toEqual(expected);
    expect(p.left).toBeGreaterThanOrEqual(0);
    expect(p.top).toBeGreaterThanOrEqual(0);
    expect(p.left + MENU.width).toBeLessThanOrEqual(WINDOW.width);
    expect(p.top + MENU.height).toBeLessThanOrEqual(WINDOW.height);
  });

  it("keeps a menu larger than the window at its top left", () => {
    expect(placeMenu({ x: 50, y: 50 }, { width: 2000, height: 1000 }, WINDOW)).toEqual({ left: EDGE_GAP, top: EDGE_GAP });
  });
});
