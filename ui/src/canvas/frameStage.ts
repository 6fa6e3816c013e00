import type { Point } from "../blocks/types";
import { gridPhase, panOfScroll, placeView, roomFor, type Placement, type Size } from "./frameView";
import type { View } from "./view";

// Shows a view in the canvas frame: the scroll offset, the layer's origin and its transform.
export interface FrameStage {
  // A pan in progress leaves the grid where it is, so the frame scrolls it with the content
  // and WebKit copies the pixels; any other change puts it back in phase at once.
  show: (view: View, panning: boolean) => void;
  // A zoom step repaints the canvas whatever is done: the layer's transform alone takes it,
  // and the scroll offset and the grid stay until the steps rest.
  step: (view: View) => void;
  // At rest: the grid back in phase, and the layer moved back to the middle if a pan took it
  // far from there.
  settle: (view: View) => void;
  dispose: () => void;
}

const same = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

// `onScrolled` hears of a scroll the frame made by itself (an element brought into view), as
// the pan it shows.
export function frameStage(win: Window, content: HTMLElement, layer: HTMLElement, onScrolled: (pan: Point) => void): FrameStage {
  let viewport: Size = { width: win.innerWidth, height: win.innerHeight };
  let shown: Placement | null = null;
  let transform = "";
  let grid: Point | null = null;
  let room: Size | null = null;
  let last: View | null = null;

  const apply = (view: View, panning: boolean, settled: boolean) => {
    last = view;
    // The content takes its size before it is scrolled, so the offset asked for is never cut.
    const size = roomFor(viewport);
    if (!room || room.width !== size.width || room.height !== size.height) {
      content.style.width = `${size.width}px`;
      content.style.height = `${size.height}px`;
      room = size;
    }
    const next = placeView(view.pan, shown?.origin ?? { x: 0, y: 0 }, viewport, settled || !shown);
    if (!shown || !same(shown.origin, next.origin)) {
      layer.style.left = `${next.origin.x}px`;
      layer.style.top = `${next.origin.y}px`;
    }
    const t = `translate(${next.shift.x}px, ${next.shift.y}px) scale(${view.zoom})`;
    if (t !== transform) layer.style.transform = transform = t;
    if (!shown || !same(shown.scroll, next.scroll)) {
      win.scrollTo(next.scroll.x, next.scroll.y);
    }
    shown = next;
    if (!panning) {
      const phase = gridPhase(next.scroll);
      if (!grid || !same(grid, phase)) {
        content.style.backgroundPosition = `${phase.x}px ${phase.y}px`;
        grid = phase;
      }
    }
  };

  // A larger area may need more content, and a scroll offset the frame cut short is put back.
  const onResize = () => {
    viewport = { width: win.innerWidth, height: win.innerHeight };
    if (!last || !shown) return;
    shown = { ...shown, scroll: { x: win.scrollX, y: win.scrollY } };
    apply(last, false, true);
  };
  const onScroll = () => {
    if (!shown || (win.scrollX === shown.scroll.x && win.scrollY === shown.scroll.y)) return;
    onScrolled(panOfScroll({ x: win.scrollX, y: win.scrollY }, shown.origin, shown.shift));
  };
  win.addEventListener("resize", onResize);
  win.addEventListener("scroll", onScroll);
  const step = (view: View) => {
    if (!shown) return apply(view, false, false);
    last = view;
    const x = view.pan.x - (shown.origin.x - shown.scroll.x);
    const y = view.pan.y - (shown.origin.y - shown.scroll.y);
    layer.style.transform = transform = `translate(${x}px, ${y}px) scale(${view.zoom})`;
  };

  return {
    show: (view, panning) => apply(view, panning, false),
    step,
    settle: (view) => apply(view, false, true),
    dispose: () => {
      win.removeEventListener("resize", onResize);
      win.removeEventListener("scroll", onScroll);
    },
  };
}
