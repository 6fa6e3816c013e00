import { describe, expect, it } from "vitest";
import { defaultBlockConfig } from "../blocks/registry";
import { buildSavedConfig, checkBlockConfig, readWholeNumber, splitLines } from "./saveRules";

describe("checks on save", () => {
  const cols = (...c: object[]) => ({ rowSelector: "tr", columns: c });
  it.each<[string, Record<string, unknown>, string, string, string | null]>([
    ["navigate", { url: "  " }, "", "", "Please enter a URL or provide multiple URLs (one per line)"],
    ["navigate", { url: "" }, " \r\n \n", "", "Please enter a URL or provide multiple URLs (one per line)"],
    ["navigate", { url: "" }, "https://a", "", null],
    ["click", { selector: " " }, "", "", "Please enter a CSS selector"],
    ["element-visible", {}, "", "", "Please enter a CSS selector"],
    ["extract-links", {}, "", "", null],
    ["type-text", { selector: "", text: "x" }, "", "", "Please enter a CSS selector"],
    ["type-text", { selector: "#q", text: "" }, "", "\n", "Please enter text to type or provide multiple texts (one per line)"],
    ["type-text", { selector: "#q", text: "" }, "", "a", null],
    ["wait-for-text", { text: " " }, "", "", "Please enter text to search for"],
    ["sleep", { duration: 0 }, "", "", "Please enter a valid duration in seconds"],
    ["sleep", {}, "", "", "Please enter a valid duration in seconds"],
    ["sleep", { duration: -1 }, "", "", "Please enter a valid duration in seconds"],
    ["set-window-size", { width: 10 }, "", "", "Please enter valid window dimensions"],
    ["set-proxy", { proxyType: "none", proxyPort: 70000 }, "", "", null],
    ["set-proxy", { proxyPort: 70000 }, "", "", null],
    ["set-proxy", { proxyType: "http", proxyHost: " ", proxyPort: 80 }, "", "", "Please enter proxy host"],
    ["set-proxy", { proxyType: "http", proxyHost: "h", proxyPort: 70000 }, "", "", "Please enter valid proxy port (1-65535)"],
    ["set-proxy", { proxyType: "socks5", proxyHost: "h" }, "", "", "Please enter valid proxy port (1-65535)"],
    ["set-proxy", { proxyType: "http", proxyHost: "h", proxyPort: 65535 }, "", "", null],
    ["structured-export", defaultBlockConfig("structured-export"), "", "", "Please enter a row selector"],
    ["structured-export", { rowSelector: "tr" }, "", "", "Please add at least one column"],
    ["structured-export", cols(), "", "", "Please add at least one column"],
    ["structured-export", cols({ name: "A", selector: ".a" }, { name: " ", selector: "" }), "", "", "Please enter a name for column 2"],
    [
      "structured-export",
      cols({ name: "A", selector: ".a" }, { name: "Price", selector: "" }),
      "",
      "",
      'Please enter a selector for column "Price"',
    ],
    ["inject-javascript", { jsCode: "" }, "", "", null],
    ["css-selector", {}, "", "", null],
  ])("%s %j", (kind, config, urlLines, textLines, message) =>
    expect(checkBlockConfig(kind, config, urlLines, textLines)).toBe(message),
  );
});

describe("configuration built on save", () => {
  it("splits the URL box into urls and fills an empty url with the first", () => {
    expect(buildSavedConfig("navigate", { url: "" }, "  https://a\r\n\n https://b ", "")).toEqual({
      url: "https://a",
      urls: ["https://a", "https://b"],
    });
    expect(buildSavedConfig("navigate", { url: "https://u" }, "https://a\nhttps://b", "")).toEqual({
      url: "https://u",
      urls: ["https://a", "https://b"],
    });
  });

  it("removes urls when the box is emptied and keeps url", () => {
    expect(buildSavedConfig("navigate", { url: "https://u", urls: ["x"] }, " \n", "")).toEqual({ url: "https://u" });
  });

  it("does the same for type-text texts, and leaves other kinds alone", () => {
    expect(buildSavedConfig("type-text", { text: "", texts: [] }, "", "one\n two ")).toEqual({ text: "one", texts: ["one", "two"] });
    expect(buildSavedConfig("type-text", { text: "t", texts: ["a"] }, "", "")).toEqual({ text: "t" });
    const input = { selector: "#x", urls: ["keep"] };
    const out = buildSavedConfig("click", input, "a", "b");
    expect(out).toEqual(input);
    expect(out).not.toBe(input);
  });

  it.each([
    ["1.5", 1],
    ["42", 42],
    ["", undefined],
    ["  ", undefined],
    ["-3", -3],
    ["abc", undefined],
  ])("number entry %j -> %j", (entry, value) => expect(readWholeNumber(entry)).toBe(value));

  it("splits lines at LF and CRLF", () => expect(splitLines("a\r\nb\n\n  c  \r\n")).toEqual(["a", "b", "c"]));
});
