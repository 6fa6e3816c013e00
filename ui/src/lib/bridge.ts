// The page's only way to the native side: the bridge the shell puts on the window object.

interface BridgeInternals {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  transformCallback(callback: (event: unknown) => void, once: boolean): number;
}

interface EventBridgeInternals {
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __GLEANARY_INTERNALS__?: BridgeInternals;
    __GLEANARY_EVENT_PLUGIN_INTERNALS__?: EventBridgeInternals;
  }
}

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

function internals(): BridgeInternals {
  const bridge = window.__GLEANARY_INTERNALS__;
  if (!bridge) throw new Error("The native bridge is not available");
  return bridge;
}

// Forwards unchanged; a rejection is the native error text, a plain string.
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return internals().invoke(cmd, args) as Promise<T>;
}

export function transformCallback<T>(callback: (event: T) => void, once = false): number {
  return internals().transformCallback(callback as (event: unknown) => void, once);
}

export async function unlisten(event: string, eventId: number): Promise<void> {
  // Forget the page's callback first, so no payload arrives while the shell is told.
  window.__GLEANARY_EVENT_PLUGIN_INTERNALS__?.unregisterListener(event, eventId);
  await invoke("plugin:event|unlisten", { event, eventId });
}

export async function listen<T>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<() => Promise<void>> {
  const eventId = await invoke<number>("plugin:event|listen", {
    event,
    target: { kind: "Any" },
    handler: transformCallback(handler),
  });
  return () => unlisten(event, eventId);
}
