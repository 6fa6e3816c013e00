// The eight colours every project and workspace picker offers, in order; blue is the default.
export const COLOR_PALETTE = [
  "bg-[#fa4d56]",
  "bg-[#ff832b]",
  "bg-[#f1c21b]",
  "bg-[#42be65]",
  "bg-[#4589ff]",
  "bg-[#a56eff]",
  "bg-[#ee5396]",
  "bg-[#525252]",
] as const;

export const DEFAULT_COLOR = COLOR_PALETTE[4];

// "bg-[#fa4d56]" -> "[#fa4d56]": the part after the first hyphen.
export function projectSwatchLabel(color: string): string {
  return "Select color " + color.slice(color.indexOf("-") + 1);
}

export function workspaceSwatchLabel(color: string): string {
  return "Select workspace color " + color;
}
