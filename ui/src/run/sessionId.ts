// Each run is told apart only by its session id.
export function newSessionId(
  cryptoApi: { randomUUID?: () => string } | undefined = globalThis.crypto,
  now: () => number = Date.now,
  random: () => number = Math.random,
): string {
  if (cryptoApi && typeof cryptoApi.randomUUID === "function") return cryptoApi.randomUUID();
  const fraction = random().toString(36);
  const dot = fraction.indexOf(".");
  return `${now()}-${dot >= 0 ? fraction.slice(dot + 1) : fraction}`;
}
