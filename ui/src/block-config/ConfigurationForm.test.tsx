import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { defaultBlockConfig } from "../blocks/registry";
import { ConfigurationForm, type FormState } from "./ConfigurationForm";

const noop = () => {};
const form = (kind: string, config: Record<string, unknown>) => {
  const s: FormState = {
    config,
    set: noop,
    urlLines: "",
    setUrlLines: noop,
    textLines: "",
    setTextLines: noop,
    pick: noop,
    expandedColumns: new Set(),
    setExpandedColumns: noop,
    codeOpen: false,
    setCodeOpen: noop,
  };
  return renderToStaticMarkup(<ConfigurationForm kind={kind} s={s} />);
};
const labels = (html: string) => [...html.matchAll(/<label[^>]*>([^<]*)<\/label>/g)].map((m) => m[1]);
const switches = (html: string) =>
  Object.fromEntries([...html.matchAll(/aria-checked="(true|false)".*?<label[^>]*>([^<]*)<\/label>/g)].map((m) => [m[2], m[1] === "true"]));
const inputValue = (html: string, label: string) => {
  const id = html.match(new RegExp(`<label for="([^"]+)"[^>]*>${label.replace(/[()*]/g, "\\$&")}</label>`))?.[1];
  return html.match(new RegExp(`id="${id}"[^>]*value="([^"]*)"`))?.[1];
};

describe("ConfigurationForm", () => {
  it.each([
    ["set-proxy", {}, ["Proxy Type"]],
    ["set-proxy", { proxyType: "none" }, ["Proxy Type"]],
    ["set-proxy", { proxyType: "socks5" }, ["Proxy Type", "Proxy Host *", "Proxy Port *"]],
    ["data-extractor", {}, ["Element Selector *", "Extract Type", "Extract from multiple elements", "Clean extracted text (remove extra whitespace)"]],
    [
      "data-extractor",
      { extractType: "attribute" },
      ["Element Selector *", "Extract Type", "Attribute Name *", "Extract from multiple elements", "Clean extracted text (remove extra whitespace)"],
    ],
    [
      "data-extractor",
      { extractType: "html" },
      [
        "Element Selector *",
        "Extract Type",
        "Extract from multiple elements",
        "Clean extracted text (remove extra whitespace)",
        "Save Folder (Optional)",
        "Filename (Optional)",
      ],
    ],
    ["navigate", {}, ["Target URL *", "Multiple URLs (one per line)"]],
    ["wait-for-page-load", {}, ["Timeout (seconds)"]],
    ["go-back", {}, []],
    ["not-a-kind", {}, []],
  ])("%s with %j shows %j", (kind, config, expected) => expect(labels(form(kind, config))).toEqual(expected));

  it.each([
    ["go-forward", "This command doesn&#x27;t require any configuration."],
    ["loop-continue", "No specific configuration options available for this block type."],
  ])("%s explains that there is nothing to set", (kind, note) => expect(form(kind, {})).toContain(note));

  // Absent switches read as the compiler reads them.
  it.each([
    ["type-text", { "Clear existing text first": true }],
    ["extract-html", { "Extract from multiple elements": false, "Inner HTML (unchecked for outer HTML)": true }],
    ["wait-for-element", { "Wait for element to be visible (not just present)": true }],
    ["text-contains", { "Case sensitive search": false }],
    ["structured-export", { "Include column headers": true }],
    ["inject-javascript", { "Wait for completion": true }],
    ["take-screenshot", { "Full page screenshot": false }],
  ])("absent switches of %s read as %j", (kind, expected) => expect(switches(form(kind, {}))).toEqual(expected));

  it("shows stored values, and the link selector's default when it is empty", () => {
    expect(inputValue(form("click", defaultBlockConfig("click")), "Element Selector *")).toBe(".button");
    expect(inputValue(form("extract-links", { selector: "" }), "Link Selector")).toBe("a");
    expect(inputValue(form("extract-links", { selector: "nav a" }), "Link Selector")).toBe("nav a");
    expect(inputValue(form("inject-javascript", { timeout: 0 }), "Timeout (seconds)")).toBe("10");
  });

  it("gives the file mode's help for the chosen mode", () => {
    expect(form("structured-export", {})).toContain("File will be created or overwritten if it already exists");
    expect(form("structured-export", { fileMode: "append" })).toContain(
      "Data will be appended to existing file or create new if file doesn&#x27;t exist",
    );
  });
});
