// Keyboard conventions of the page's dialog forms: they open with the focus on their first
// field, and Enter in a single-line field does what the main button does.

// Input types that are not typed into: Enter on them keeps its own meaning.
const NOT_TYPED_INTO = new Set(["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"]);

// What an element is, as far as Enter is concerned.
export interface KeyTarget {
  tagName?: string;
  type?: string;
  readOnly?: boolean;
  disabled?: boolean;
}

export interface EnterPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
  target: KeyTarget | EventTarget | null;
}

function isSingleLineField(target: KeyTarget | EventTarget | null): boolean {
  const field = target as KeyTarget | null;
  if (field?.tagName !== "INPUT") return false;
  return !NOT_TYPED_INTO.has(field.type ?? "text") && !field.readOnly && !field.disabled;
}

// Whether a key press is the Enter that submits a form. A field that handles Enter itself
// (the tag input adds a tag) prevents the default and keeps it; a plain Enter only, and not
// while an input method is composing text.
export function isSubmittingEnter(press: EnterPress): boolean {
  if (press.key !== "Enter" || press.defaultPrevented || press.isComposing) return false;
  if (press.shiftKey || press.ctrlKey || press.altKey || press.metaKey) return false;
  return isSingleLineField(press.target);
}

// The keydown handler of a dialog form. `canSubmit` is what enables the main button: false
// while the form is incomplete, while a submit is pending and once the dialog is closing.
export function submitOnEnter(canSubmit: boolean, submit: () => void) {
  return (event: { nativeEvent: { isComposing: boolean }; preventDefault: () => void } & Omit<EnterPress, "isComposing">) => {
    if (!isSubmittingEnter({ ...event, isComposing: event.nativeEvent.isComposing, target: event.target })) return;
    event.preventDefault();
    if (canSubmit) submit();
  };
}

// Form controls the focus may start on; Radix alone would take the first tabbable element,
// which may be a tab, a choice button or the close control.
const FIELD = [
  "input:not([disabled]):not([type=hidden])",
  "textarea:not([disabled])",
  "select:not([disabled])",
  "button[role=combobox]:not([disabled])",
].join(", ");

// For a dialog's `onOpenAutoFocus`: the focus goes to the first field when there is one,
// its text selected as Radix does.
export function focusFirstField(event: Event) {
  const container = event.currentTarget;
  if (!(container instanceof HTMLElement)) return;
  const field = container.querySelector<HTMLElement>(FIELD);
  if (!field) return;
  event.preventDefault();
  field.focus();
  if (field instanceof HTMLInputElement) field.select();
}
