import { afterEach, describe, expect, it, vi } from "vitest";
import { ScrapperService, type ScrapperBridge } from "./ScrapperService";

const fakeBridge = (answer: (cmd: string) => Promise<unknown>) => {
  const calls: [string, unknown][] = [];
  const bridge: ScrapperBridge = {
    invoke: <T,>(cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      return answer(cmd) as Promise<T>;
    },
    listen: async <T,>(_event: string, handler: (e: { payload: T }) => void) => {
      handler({ payload: { session_id: "S" } as T });
      return () => {};
    },
  };
  return { bridge, calls };
};

afterEach(() => vi.restoreAllMocks());

describe("the run service", () => {
  it("sends the request with its fields in order and the session commands by id", async () => {
    const { bridge, calls } = fakeBridge(async () => null);
    const service = new ScrapperService(bridge);
    const config = { headless: false, window_size: [1920, 1080] as [number, number], timeout: 1800, proxy: null };
    await service.executeCommands([{ command_name: "refresh", parameters: {} }], config, "S");
    await service.cancelExecution("S");
    await service.closeSession("S");
    expect(JSON.stringify(calls)).toBe(
      JSON.stringify([
        ["execute_scrapper_commands", { request: { commands: [{ command_name: "refresh", parameters: {} }], session_id: "S", browser_config: config } }],
        ["cancel_scrapper_execution", { sessionId: "S" }],
        ["close_scrapper_session", { sessionId: "S" }],
      ]),
    );
  });

  it("writes its console text and rejects with the native text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const service = new ScrapperService(fakeBridge(() => Promise.reject("Session not found: S")).bridge);
    await expect(service.cancelExecution("S")).rejects.toBe("Session not found: S");
    expect(error).toHaveBeenCalledWith("Failed to cancel execution:", "Session not found: S");
  });

  it("hands each event's payload to the handler", async () => {
    const seen: unknown[] = [];
    await new ScrapperService(fakeBridge(async () => null).bridge).onExecutionProgress((p) => seen.push(p));
    expect(seen).toEqual([{ session_id: "S" }]);
  });
});
