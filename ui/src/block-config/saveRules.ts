import type { BlockConfig } from "../blocks/types";

// Lines of a multi-line box: split at line feeds (with or without a carriage return), trimmed,
// blanks dropped.
export function splitLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
}

const blank = (v: unknown) => v === undefined || v === null || String(v).trim() === "";
const notPositive = (v: unknown) => v === undefined || v === null || !(Number(v) > 0);

const SELECTOR_KINDS = new Set([
  "click",
  "select-option",
  "extract-text",
  "extract-html",
  "wait-for-element",
  "element-exists",
  "element-visible",
]);

interface Column {
  name?: unknown;
  selector?: unknown;
}

function checkColumns(columns: unknown): string | null {
  if (!Array.isArray(columns) || columns.length === 0) return "Please add at least one column";
  for (let i = 0; i < columns.length; i++) {
    const column = (columns[i] ?? {}) as Column;
    if (blank(column.name)) return `Please enter a name for column ${i + 1}`;
    if (blank(column.selector)) return `Please enter a selector for column "${String(column.name)}"`;
  }
  return null;
}

// The first failing check's message, or null when the configuration may be saved.
export function checkBlockConfig(kind: string, c: BlockConfig, urlLines: string, textLines: string): string | null {
  if (kind === "navigate") {
    return blank(c.url) && splitLines(urlLines).length === 0
      ? "Please enter a URL or provide multiple URLs (one per line)"
      : null;
  }
  if (SELECTOR_KINDS.has(kind)) return blank(c.selector) ? "Please enter a CSS selector" : null;
  switch (kind) {
    case "type-text":
      if (blank(c.selector)) return "Please enter a CSS selector";
      if (blank(c.text) && splitLines(textLines).length === 0) {
        return "Please enter text to type or provide multiple texts (one per line)";
      }
      return null;
    case "wait-for-text":
    case "text-contains":
      return blank(c.text) ? "Please enter text to search for" : null;
    case "sleep":
      return notPositive(c.duration) ? "Please enter a valid duration in seconds" : null;
    case "set-window-size":
      return notPositive(c.width) || notPositive(c.height) ? "Please enter valid window dimensions" : null;
    case "set-proxy": {
      if (!c.proxyType || c.proxyType === "none") return null;
      if (blank(c.proxyHost)) return "Please enter proxy host";
      const port = c.proxyPort;
      if (notPositive(port) || Number(port) > 65535) return "Please enter valid proxy port (1-65535)";
      return null;
    }
    case "structured-export":
      if (blank(c.rowSelector)) return "Please enter a row selector";
      return checkColumns(c.columns);
    default:
      return null;
  }
}

// The configuration handed to the editor: a shallow copy with the multi-line boxes folded in.
export function buildSavedConfig(kind: string, c: BlockConfig, urlLines: string, textLines: string): BlockConfig {
  const out: BlockConfig = { ...c };
  const fold = (text: string, listKey: string, itemKey: string) => {
    const lines = splitLines(text);
    if (lines.length > 0) {
      out[listKey] = lines;
      if (out[itemKey] === undefined || out[itemKey] === null || out[itemKey] === "") out[itemKey] = lines[0];
    } else {
      delete out[listKey];
    }
  };
  if (kind === "navigate") fold(urlLines, "urls", "url");
  if (kind === "type-text") fold(textLines, "texts", "text");
  return out;
}

// Whole number read from the start of a number entry; an emptied entry makes the key undefined.
export function readWholeNumber(entry: string): number | undefined {
  if (entry.trim() === "") return undefined;
  const n = Number.parseInt(entry, 10);
  return Number.isNaN(n) ? undefined : n;
}
