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

type PaletteRow = [kind: string, title: string, description: string, type: BlockClass];

const paletteTable: { title: string; icon: GroupIconName; rows: PaletteRow[] }[] = [
  {
    title: "Navigation",
    icon: "globe",
    rows: [
      ["navigate", "Navigate", "Go to a URL", "process"],
      ["go-back", "Go Back", "Browser back button", "process"],
      ["go-forward", "Go Forward", "Browser forward button", "process"],
      ["refresh", "Refresh", "Reload current page", "process"],
    ],
  },
  {
    title: "Interaction",
    icon: "mouse-pointer-click",
    rows: [
      ["click", "Click", "Click on element", "process"],
      ["type-text", "Type Text", "Enter text in input", "process"],
      ["select-option", "Select Option", "Choose from dropdown", "process"],
      ["scroll", "Scroll", "Scroll page or element", "process"],
    ],
  },
  {
    title: "Extraction",
    icon: "pickaxe",
    rows: [
      ["extract-text", "Extract Text", "Get element text content", "process"],
      ["extract-html", "Extract HTML", "Get element HTML", "process"],
      ["extract-links", "Extract Links", "Get all links from page", "process"],
    ],
  },
  {
    title: "Wait & Timing",
    icon: "clock",
    rows: [
      ["wait-for-element", "Wait for Element", "Wait until element appears", "process"],
      ["wait-for-text", "Wait for Text", "Wait for specific text", "process"],
      ["wait-for-page-load", "Wait for Page Load", "Wait for page to finish loading", "process"],
      ["sleep", "Sleep", "Wait for specified time", "process"],
    ],
  },
  {
    title: "Conditions",
    icon: "circle-check",
    rows: [
      ["element-exists", "Element Exists", "Check if element exists", "process"],
      ["element-visible", "Element Visible", "Check if element is visible", "process"],
      ["text-contains", "Text Contains", "Check if text exists", "process"],
    ],
  },
  {
    title: "Setup & Actions",
    icon: "settings",
    rows: [
      ["set-proxy", "Set Proxy", "Configure proxy settings", "input"],
      ["set-window-size", "Set Window Size", "Resize browser window", "process"],
      ["take-screenshot", "Take Screenshot", "Capture page screenshot", "output"],
      ["inject-javascript", "Inject JavaScript", "Execute custom JavaScript code", "process"],
      ["loop-continue", "Loop Continue", "Continue multi-input loop", "process"],
      ["end", "End", "Terminate execution flow", "output"],
    ],
  },
  {
    title: "Export",
    icon: "download",
    rows: [["structured-export", "Structured Export", "Export data with custom columns", "process"]],
  },
];

// Kinds kept only so stored or imported canvases still draw, configure and compile.
const legacyTable: PaletteRow[] = [
  ["url-input", "URL Input", "Enter target URL", "input"],
  ["file-input", "File Input", "Upload HTML file", "input"],
  ["css-selector", "CSS Selector", "Select elements by CSS", "process"],
  ["xpath-selector", "XPath Selector", "Select elements by XPath", "process"],
  ["data-extractor", "Extract Text", "Extract text content", "process"],
  ["attribute-extractor", "Extract Attribute", "Extract element attributes", "process"],
  ["json-output", "JSON Output", "Export as JSON", "output"],
  ["csv-output", "CSV Output", "Export as CSV", "output"],
];

export const paletteGroups: PaletteGroup[] = paletteTable.map((g) => ({
  title: g.title,
  icon: g.icon,
  blocks: g.rows.map(([id, title, description]) => ({ id, title, description })),
}));

export const legacyKinds: string[] = legacyTable.map(([kind]) => kind);

export const blockRegistry: Record<string, RegistryEntry> = Object.fromEntries(
  [...paletteTable.flatMap((g) => g.rows), ...legacyTable].map(([kind, title, description, type]) => [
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

// Built fresh on every call so no two blocks share a nested list or object.
function initialKeys(kind: string): BlockConfig {
  switch (kind) {
    case "navigate":
      return { url: PLACEHOLDER_URL };
    case "click":
      return { selector: ".button", timeout: 30 };
    case "type-text":
      return { selector: "input[type='text']", text: "", texts: [], clearFirst: true };
    case "extract-text":
      return { selector: "h1, .title", multiple: false };
    case "extract-html":
      return { selector: ".content", multiple: false, innerHtml: true };
    case "extract-links":
      return { selector: "a", absoluteUrls: true };
    case "wait-for-element":
      return { selector: ".loading", timeout: 30, visible: true };
    case "wait-for-text":
      return { text: "Loading complete", timeout: 30 };
    case "sleep":
      return { duration: 2 };
    case "set-proxy":
      return { proxyType: "none", proxyHost: "", proxyPort: 8080 };
    case "set-window-size":
      return { width: 1920, height: 1080 };
    case "take-screenshot":
      return { filename: "screenshot.png", fullPage: false, saveFolder: "" };
    case "inject-javascript":
      return { jsCode: DEFAULT_JS_CODE, waitForCompletion: true, timeout: 10 };
    case "structured-export":
      return {
        fileName: "exported-data.csv",
        saveLocation: "",
        rowSelector: "",
        includeHeaders: true,
        columns: [{ name: "Column 1", selector: "", attribute: "text" }],
      };
    default:
      return {};
  }
}

export function defaultBlockConfig(kind: string): BlockConfig {
  const entry = registryEntry(kind);
  return { ...initialKeys(kind), color: defaultBlockColor(kind, entry?.type ?? "process") };
}
