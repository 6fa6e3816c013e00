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

// The icon files' markup, for drawing an icon in a fixed colour without a mask.
const ICON_MARKUP = import.meta.glob<string>("../../public/blocks/*.svg", { query: "?raw", import: "default", eager: true });

// Each kind's icon drawn white as a background image, keyed by the `data-card-icon` attribute.
// A mask over the text colour looks the same but costs the web view a layer of its own per
// element each time it is drawn.
export function iconImageRules(): string {
  return Object.keys(ICON_FILES)
    .map((kind) => {
      const markup = ICON_MARKUP[`../../public${blockIconUrl(kind)}`];
      if (!markup) return "";
      const white = encodeURIComponent(markup.replace("<svg ", '<svg color="#ffffff" '));
      return `[data-card-icon="${kind}"] { background: url("data:image/svg+xml,${white}") no-repeat center / contain; }`;
    })
    .join("\n");
}
