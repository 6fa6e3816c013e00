import type { BlockConfig } from "../blocks/types";

// "Set" here: present and neither empty text nor zero.
const set = (v: unknown) => v !== undefined && v !== "" && v !== 0;

export function isBlockConfigured(kind: string, c: BlockConfig): boolean {
  switch (kind) {
    case "navigate":
    case "url-input":
      return set(c.url);
    case "type-text":
      return set(c.selector) && (set(c.text) || (Array.isArray(c.texts) && c.texts.length > 0));
    case "click":
    case "select-option":
    case "extract-text":
    case "extract-html":
    case "extract-links":
    case "wait-for-element":
    case "element-exists":
    case "element-visible":
    case "css-selector":
    case "xpath-selector":
      return set(c.selector);
    case "wait-for-text":
    case "text-contains":
      return set(c.text);
    case "sleep":
      return set(c.duration);
    case "set-proxy":
      return c.proxyType === "none" || (set(c.proxyHost) && set(c.proxyPort));
    case "set-window-size":
      return set(c.width) && set(c.height);
    case "file-input":
      return set(c.filePath);
    case "data-extractor":
      return set(c.extractType);
    case "attribute-extractor":
      return set(c.attributeName);
    default:
      return true;
  }
}
