import { describe, expect, it } from "vitest";
import { blockKindOf } from "./kinds";
import {
  blockConnectors,
  blockRegistry,
  defaultBlockColor,
  defaultBlockConfig,
  legacyKinds,
  paletteGroups,
} from "./registry";
import { blockIconUrl, iconImageRules } from "./icons";
import { nextPaletteWidth } from "./paletteWidth";

describe("blockKindOf", () => {
  it.each([
    ["scroll-1712345678901", "scroll"],
    ["go-back-1712345678901", "go-back"],
    ["wait-for-page-load-1", "wait-for-page-load"],
    ["go-back", "go-back"],
    ["custom-kind-12a", "custom-kind-12a"],
    ["navigate-", "navigate-"],
  ])("%s is %s", (id, kind) => expect(blockKindOf(id)).toBe(kind));
});

describe("catalogue", () => {
  it("has 33 kinds: 25 in 7 palette groups and 8 legacy ones", () => {
    expect(Object.keys(blockRegistry)).toHaveLength(33);
    expect(paletteGroups.map((g) => g.title)).toEqual([
      "Navigation",
      "Interaction",
      "Extraction",
      "Wait & Timing",
      "Conditions",
      "Setup & Actions",
      "Export",
    ]);
    const paletteKinds = paletteGroups.flatMap((g) => g.blocks.map((b) => b.id));
    expect(paletteKinds).toHaveLength(25);
    expect(legacyKinds).toHaveLength(8);
    for (const g of paletteGroups) {
      for (const b of g.blocks) {
        expect(blockRegistry[b.id]).toMatchObject({ title: b.title, description: b.description });
        expect(blockIconUrl(b.id)).toMatch(/^\/blocks\/[a-z-]+\.svg$/);
      }
    }
    for (const k of legacyKinds) expect(blockIconUrl(k)).toBeUndefined();
    expect(blockIconUrl("take-screenshot")).toBe("/blocks/screenshot.svg");
    expect(blockIconUrl("wait-for-page-load")).toBe("/blocks/wait-page-load.svg");
    // Cards draw each palette icon from its file's markup, white.
    const imageRules = iconImageRules().split("\n");
    expect(imageRules).toHaveLength(paletteKinds.length);
    for (const k of paletteKinds) {
      expect(imageRules).toContainEqual(expect.stringMatching(new RegExp(`^\\[data-card-icon="${k}"\\] \\{ background: url\\("data:image/svg\\+xml,%3Csvg%20color%3D%22%23ffffff%22%20`)));
    }
  });

  it.each([
    ["element-exists", "process", ["left", "true", "false"]],
    ["text-contains", "process", ["left", "true", "false"]],
    ["end", "output", ["left"]],
    ["take-screenshot", "output", ["left"]],
    ["set-proxy", "input", ["right"]],
    ["url-input", "input", ["right"]],
    ["navigate", "process", ["left", "right"]],
    ["unknown-kind", "output", ["left"]],
    ["unknown-kind", "whatever", ["left", "right"]],
  ])("connectors of %s (%s)", (kind, cls, expected) => expect(blockConnectors(kind, cls)).toEqual(expected));

  it("gives every palette kind a colour", () => {
    const colours = Object.fromEntries(
      paletteGroups.flatMap((g) => g.blocks).map((b) => [b.id, defaultBlockColor(b.id, blockRegistry[b.id].type)]),
    );
    expect(colours).toMatchObject({
      navigate: "bg-[#4589ff]",
      "set-proxy": "bg-[#4589ff]",
      scroll: "bg-[#ff832b]",
      "extract-links": "bg-[#08bdba]",
      sleep: "bg-[#f1c21b]",
      "text-contains": "bg-[#ee5396]",
      "set-window-size": "bg-[#a56eff]",
      "take-screenshot": "bg-[#42be65]",
      end: "bg-[#42be65]",
      "inject-javascript": "bg-[#525252]",
      "loop-continue": "bg-[#525252]",
      "structured-export": "bg-[#525252]",
    });
  });

  it("builds new configurations that share nothing", () => {
    const a = defaultBlockConfig("structured-export");
    const b = defaultBlockConfig("structured-export");
    expect(a).toEqual({
      fileName: "exported-data.csv",
      saveLocation: "",
      rowSelector: "",
      includeHeaders: true,
      columns: [{ name: "Column 1", selector: "", attribute: "text" }],
      color: "bg-[#525252]",
    });
    expect(a.columns).not.toBe(b.columns);
    expect(defaultBlockConfig("select-option")).toEqual({ color: "bg-[#ff832b]" });
    expect(defaultBlockConfig("type-text")).toEqual({
      selector: "input[type='text']",
      text: "",
      texts: [],
      clearFirst: true,
      color: "bg-[#ff832b]",
    });
  });
});

describe("palette width", () => {
  it.each([
    [350, 100, 240, 250],
    [300, 100, 240, 200],
    [700, 100, 240, 600],
    [701, 100, 333, 333],
    [250, 100, 333, 333],
  ])("pointer %d, left %d, width %d -> %d", (x, left, w, expected) =>
    expect(nextPaletteWidth(x, left, w)).toBe(expected),
  );
});
