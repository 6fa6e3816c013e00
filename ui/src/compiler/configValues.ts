// A configuration value replaces its default only when it is set: present and not false,
// zero, an empty text or null.
export function isSet(value: unknown): boolean {
  return Boolean(value);
}

export function orDefault(value: unknown, fallback: unknown): unknown {
  return isSet(value) ? value : fallback;
}

// Switches that default to on stay on unless stored as the boolean false.
export function trueUnlessFalse(value: unknown): boolean {
  return value !== false;
}

export function nonEmptyList(value: unknown): unknown[] | undefined {
  return Array.isArray(value) && value.length > 0 ? value : undefined;
}
