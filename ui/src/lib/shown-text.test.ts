import { describe, expect, it } from "vitest";
import { SHOWN_TEXT_LIMIT, shownText } from "./shown-text";

describe("shown text", () => {
  const long = "a".repeat(10 * 1024 * 1024);

  it.each([
    ["empty", "", ""],
    ["short", "Navigate", "Navigate"],
    ["at the limit", "b".repeat(SHOWN_TEXT_LIMIT), "b".repeat(SHOWN_TEXT_LIMIT)],
    ["one past the limit", "c".repeat(SHOWN_TEXT_LIMIT + 1), `${"c".repeat(SHOWN_TEXT_LIMIT)}…`],
    ["megabytes long", long, `${"a".repeat(SHOWN_TEXT_LIMIT)}…`],
  ])("%s", (_, text, shown) => expect(shownText(text)).toBe(shown));

  it("never cuts a character in half", () => {
    const emoji = "😀";
    const text = "x".repeat(SHOWN_TEXT_LIMIT - 1) + emoji.repeat(3);
    const shown = shownText(text);
    expect(shown).toBe(`${"x".repeat(SHOWN_TEXT_LIMIT - 1)}…`);
    expect(shownText("y".repeat(SHOWN_TEXT_LIMIT - 2) + emoji.repeat(3))).toBe(`${"y".repeat(SHOWN_TEXT_LIMIT - 2)}${emoji}…`);
  });
});
