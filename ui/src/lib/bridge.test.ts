import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen } from "./bridge";

function installBridge(answer: (cmd: string, args: unknown) => Promise<unknown>) {
  const calls: Array<[string, unknown]> = [];
  const order: string[] = [];
  const callbacks = new Map<number, (e: unknown) => void>();
  (globalThis as { window?: unknown }).window = {
    __GLEANARY_INTERNALS__: {
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        order.push("invoke " + cmd);
        return answer(cmd, args);
      },
      transformCallback: (cb: (e: unknown) => void, once: boolean) => {
        expect(once).toBe(false);
        callbacks.set(7, cb);
        return 7;
      },
    },
    __GLEANARY_EVENT_PLUGIN_INTERNALS__: {
      unregisterListener: (event: string, id: number) => order.push(`unregister ${event} ${id}`),
    },
  };
  return { calls, order, callbacks };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("bridge", () => {
  it("sends an empty object without arguments and rejects with the plain native text", async () => {
    const { calls } = installBridge(() => Promise.reject("Command nope not found"));
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
    expect(calls).toEqual([["nope", {}]]);
  });

  it("listen subscribes for any target and unsubscribes locally before telling the shell", async () => {
    const bridge = installBridge((cmd) => Promise.resolve(cmd === "plugin:event|listen" ? 42 : null));
    const handler = vi.fn();
    const stop = await listen("scrapper-progress", handler);
    expect(bridge.calls[0]).toEqual([
      "plugin:event|listen",
      { event: "scrapper-progress", target: { kind: "Any" }, handler: 7 },
    ]);
    bridge.callbacks.get(7)!({ payload: 1 });
    expect(handler).toHaveBeenCalledWith({ payload: 1 });
    await stop();
    expect(bridge.order.slice(1)).toEqual([
      "unregister scrapper-progress 42",
      "invoke plugin:event|unlisten",
    ]);
    expect(bridge.calls[1]).toEqual(["plugin:event|unlisten", { event: "scrapper-progress", eventId: 42 }]);
  });
});
