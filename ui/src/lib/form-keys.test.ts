import { describe, expect, it } from "vitest";
import { isSubmittingEnter, submitOnEnter, type EnterPress } from "./form-keys";

const text = { tagName: "INPUT", type: "text" };
const press = (over: Partial<EnterPress> = {}): EnterPress => ({
  key: "Enter",
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  isComposing: false,
  defaultPrevented: false,
  target: text,
  ...over,
});

describe("Enter in a dialog form", () => {
  it.each([
    ["in a text field", press(), true],
    ["in a search field", press({ target: { tagName: "INPUT", type: "search" } }), true],
    ["in a number field", press({ target: { tagName: "INPUT", type: "number" } }), true],
    ["in a field of no stated type", press({ target: { tagName: "INPUT" } }), true],
    ["another key", press({ key: "a" }), false],
    ["with Shift", press({ shiftKey: true }), false],
    ["with Control", press({ ctrlKey: true }), false],
    ["while an input method composes", press({ isComposing: true }), false],
    ["kept by the field (the tag input)", press({ defaultPrevented: true }), false],
    ["in a text area", press({ target: { tagName: "TEXTAREA" } }), false],
    ["on a button", press({ target: { tagName: "BUTTON", type: "button" } }), false],
    ["on a file input", press({ target: { tagName: "INPUT", type: "file" } }), false],
    ["on a checkbox", press({ target: { tagName: "INPUT", type: "checkbox" } }), false],
    ["in a read-only field", press({ target: { ...text, readOnly: true } }), false],
    ["with no target", press({ target: null }), false],
  ])("%s: %s", (_, p, submits) => {
    expect(isSubmittingEnter(p)).toBe(submits);
  });

  const keydown = (over: Partial<EnterPress> = {}) => {
    const p = press(over);
    let prevented = false;
    return {
      event: { ...p, nativeEvent: { isComposing: p.isComposing }, preventDefault: () => (prevented = true) },
      prevented: () => prevented,
    };
  };

  it("submits only while the main button is enabled, and keeps the Enter either way", () => {
    for (const enabled of [true, false]) {
      let submits = 0;
      const { event, prevented } = keydown();
      submitOnEnter(enabled, () => submits++)(event);
      expect(submits).toBe(enabled ? 1 : 0);
      expect(prevented()).toBe(true);
    }
  });

  it("leaves other keys alone", () => {
    let submits = 0;
    const { event, prevented } = keydown({ key: "Escape" });
    submitOnEnter(true, () => submits++)(event);
    expect(submits).toBe(0);
    expect(prevented()).toBe(false);
  });
});
