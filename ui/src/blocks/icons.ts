// Icon files under /blocks/ for the palette kinds; a few file names are shorter than their kind.
const ICON_FILES: Record<string, string> = {
  navigate: "navigate",
  "go-back": "go-back",
  "go-forward": "go-forward",
  refresh: "refresh",
  click: "click",
  "type-text": "type-text",
  "select-option": "select-option",
  scroll: "scroll",
  "extract-text": "extract-text",
  "extract-html": "extract-html",
  "extract-links": "extract-links",
  "wait-for-element": "wait-element",
  "wait-for-text": "wait-text",
  "wait-for-page-load": "wait-page-load",
  sleep: "sleep",
  "element-exists": "element-exists",
  "element-visible": "element-visible",
  "text-contains": "text-contains",
  "set-proxy": "set-proxy",
  "set-window-size": "set-window-size",
  "take-screenshot": "screenshot",
  "inject-javascript": "inject-js",
  "loop-continue": "loop-continue",
  end: "end",
  "structured-export": "structured-export",
};

export function blockIconUrl(kind: string): string | undefined {
  if (!Object.prototype.hasOwnProperty.call(ICON_FILES, kind)) return undefined;
  return `/blocks/${ICON_FILES[kind]}.svg`;
}

// The mask of each kind's icon, keyed by the `data-block-icon` attribute.
export function iconMaskRules(): string {
  return Object.keys(ICON_FILES)
    .map((kind) => {
      const mask = `url("${blockIconUrl(kind)}") no-repeat center / contain`;
      return `[data-block-icon="${kind}"] { mask: ${mask}; -webkit-mask: ${mask}; }`;
    })
    .join("\n");
}
