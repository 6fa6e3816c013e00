export const PALETTE_START_WIDTH = 240;
const MIN_WIDTH = 200;
const MAX_WIDTH = 600;

// The pointer's distance from the palette's left edge becomes the width only inside the range;
// outside it the width stays where it was (no clamping).
export function nextPaletteWidth(pointerX: number, paletteLeft: number, currentWidth: number): number {
  const width = pointerX - paletteLeft;
  return width >= MIN_WIDTH && width <= MAX_WIDTH ? width : currentWidth;
}
