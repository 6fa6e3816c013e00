import type { BlockClass, BlockConfig } from "./types";

export interface RegistryEntry {
  type: BlockClass;
  title: string;
  description: string;
}

export interface PaletteBlock {
  id: string;
  title: string;
  description: string;
}

export type GroupIconName =
  | "globe"
  | "mouse-pointer-click"
  | "pickaxe"
  | "clock"
  | "circle-check"
  | "settings"
  | "download";

export interface PaletteGroup {
  title: string;
  icon: GroupIconName;
  blocks: PaletteBlock[];
}

export const blockClassColors: Record<BlockClass, string> = {
  input: "#4589ff",
  process: "#a56eff",
  output: "#42be65",
};

// The address a new navigate block starts with, and what an unset URL compiles to.
export const PLACEHOLDER_URL = "https://example.com";

type CatalogueRow = [kind: string, title: string, description: string, type: BlockClass];

const groupIcons: [title: string, icon: GroupIconName][] = [
  ["Navigation", "globe"],
  ["Interaction", "mouse-pointer-click"],
  ["Extraction", "pickaxe"],
  ["Wait & Timing", "clock"],
  ["Conditions", "circle-check"],
  ["Setup & Actions", "settings"],
  ["Export", "download"],
];

// Palette order; each row's group is one of the titles above.
const paletteTable: [group: string, ...CatalogueRow][] = [
  ["Navigation", "navigate", "Navigate", "Go to a URL", "process"],
  ["Navigation", "go-back", "Go Back", "Browser back button", "process"],
  ["Navigation", "go-forward", "Go Forward", "Browser forward button", "process"],
  ["Navigation", "refresh", "Refresh", "Reload current page", "process"],
  ["Interaction", "click", "Click", "Click on element", "process"],
  ["Interaction", "type-text", "Type Text", "Enter text in input", "process"],
  ["Interaction", "select-option", "Select Option", "Choose from dropdown", "process"],
  ["Interaction", "scroll", "Scroll", "Scroll page or element", "process"],
  ["Extraction", "extract-text", "Extract Text", "Get element text content", "process"],
  ["Extraction", "extract-html", "Extract HTML", "Get element HTML", "process"],
  ["Extraction", "extract-links", "Extract Links", "Get all links from page", "process"],
  ["Wait & Timing", "wait-for-element", "Wait for Element", "Wait until element appears", "process"],
  ["Wait & Timing", "wait-for-text", "Wait for Text", "Wait for specific text", "process"],
  ["Wait & Timing", "wait-for-page-load", "Wait for Page Load", "Wait for page to finish loading", "process"],
  ["Wait & Timing", "sleep", "Sleep", "Wait for specified time", "process"],
  ["Conditions", "element-exists", "Element Exists", "Check if element exists", "process"],
  ["Conditions", "element-visible", "Element Visible", "Check if element is visible", "process"],
  ["Conditions", "text-contains", "Text Contains", "Check if text exists", "process"],
  ["Setup & Actions", "set-proxy", "Set Proxy", "Configure proxy settings", "input"],
  ["Setup & Actions", "set-window-size", "Set Window Size", "Resize browser window", "process"],
  ["Setup & Actions", "take-screenshot", "Take Screenshot", "Capture page screenshot", "output"],
  ["Setup & Actions", "inject-javascript", "Inject JavaScript", "Execute custom JavaScript code", "process"],
  ["Setup & Actions", "loop-continue", "Loop Continue", "Continue multi-input loop", "process"],
  ["Setup & Actions", "end", "End", "Terminate execution flow", "output"],
  ["Export", "structured-export", "Structured Export", "Export data with custom columns", "process"],
];

// Kinds kept only so stored or imported canvases still draw, configure and compile.
const legacyTable: CatalogueRow[] = [
  ["url-input", "URL Input", "Enter target URL", "input"],
  ["file-input", "File Input", "Upload HTML file", "input"],
  ["css-selector", "CSS Selector", "Select elements by CSS", "process"],
  ["xpath-selector", "XPath Selector", "Select elements by XPath", "process"],
  ["data-extractor", "Extract Text", "Extract text content", "process"],
  ["attribute-extractor", "Extract Attribute", "Extract element attributes", "process"],
  ["json-output", "JSON Output", "Export as JSON", "output"],
  ["csv-output", "CSV Output", "Export as CSV", "output"],
];

export const paletteGroups: PaletteGroup[] = groupIcons.map(([title, icon]) => ({
  title,
  icon,
  blocks: paletteTable.filter(([group]) => group === title).map(([, id, title, description]) => ({ id, title, description })),
}));

export const legacyKinds: string[] = legacyTable.map(([kind]) => kind);

export const blockRegistry: Record<string, RegistryEntry> = Object.fromEntries(
  [...paletteTable.map(([, ...row]): CatalogueRow => row), ...legacyTable].map(([kind, title, description, type]) => [
    kind,
    { type, title, description },
  ]),
);

export function registryEntry(kind: string): RegistryEntry | undefined {
  return Object.prototype.hasOwnProperty.call(blockRegistry, kind) ? blockRegistry[kind] : undefined;
}

const CONDITION_KINDS = new Set(["element-exists", "element-visible", "text-contains"]);

export function isConditionKind(kind: string): boolean {
  return CONDITION_KINDS.has(kind);
}

export function blockConnectors(kind: string, blockClass: string): string[] {
  if (CONDITION_KINDS.has(kind)) return ["left", "true", "false"];
  if (kind === "end") return ["left"];
  if (blockClass === "input") return ["right"];
  if (blockClass === "output") return ["left"];
  return ["left", "right"];
}

export function defaultBlockColor(kind: string, blockClass: string): string {
  const has = (...parts: string[]) => parts.some((p) => kind.includes(p));
  if (blockClass === "input") return "bg-[#4589ff]";
  if (blockClass === "output") return "bg-[#42be65]";
  if (has("navigate", "go-", "refresh")) return "bg-[#4589ff]";
  if (has("click", "type-", "select-", "scroll")) return "bg-[#ff832b]";
  if (has("extract")) return "bg-[#08bdba]";
  if (has("wait-", "sleep")) return "bg-[#f1c21b]";
  if (has("element-", "text-contains")) return "bg-[#ee5396]";
  if (has("set-", "take-")) return "bg-[#a56eff]";
  return "bg-[#525252]";
}

export const DEFAULT_JS_CODE = "// Your JavaScript code here\nconsole.log('Hello from injected script!');";

// What a new block of each kind starts with, besides its colour.
const initialKeys: Record<string, BlockConfig> = {
  navigate: { url: PLACEHOLDER_URL },
  click: { selector: ".button", timeout: 30 },
  "type-text": { selector: "input[type='text']", text: "", texts: [], clearFirst: true },
  "extract-text": { selector: "h1, .title", multiple: false },
  "extract-html": { selector: ".content", multiple: false, innerHtml: true },
  "extract-links": { selector: "a", absoluteUrls: true },
  "wait-for-element": { selector: ".loading", timeout: 30, visible: true },
  "wait-for-text": { text: "Loading complete", timeout: 30 },
  sleep: { duration: 2 },
  "set-proxy": { proxyType: "none", proxyHost: "", proxyPort: 8080 },
  "set-window-size": { width: 1920, height: 1080 },
  "take-screenshot": { filename: "screenshot.png", fullPage: false, saveFolder: "" },
  "inject-javascript": { jsCode: DEFAULT_JS_CODE, waitForCompletion: true, timeout: 10 },
  "structured-export": {
    fileName: "exported-data.csv",
    saveLocation: "",
    rowSelector: "",
    includeHeaders: true,
    columns: [{ name: "Column 1", selector: "", attribute: "text" }],
  },
};

export function defaultBlockConfig(kind: string): BlockConfig {
  const entry = registryEntry(kind);
  // A deep copy, so no two blocks share a nested list or object.
  const keys: BlockConfig = Object.prototype.hasOwnProperty.call(initialKeys, kind) ? structuredClone(initialKeys[kind]) : {};
  return { ...keys, color: defaultBlockColor(kind, entry?.type ?? "process") };
}
