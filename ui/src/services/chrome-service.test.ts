import { afterEach, expect, it, vi } from "vitest";
import { ChromeService } from "./chrome-service";

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  vi.restoreAllMocks();
});

it("a failing method writes one console line of its own and rejects with the native text", async () => {
  const calls: unknown[] = [];
  (globalThis as { window?: unknown }).window = {
    __GLEANARY_INTERNALS__: {
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        return Promise.reject("Failed to spawn ChromeDriver: no such file");
      },
    },
  };
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  await expect(ChromeService.ensureChromeDriverRunning()).rejects.toBe("Failed to spawn ChromeDriver: no such file");
  expect(calls).toEqual([["ensure_chromedriver_running", {}]]);
  expect(errors.mock.calls).toEqual([
    ["Failed to ensure ChromeDriver is running:", "Failed to spawn ChromeDriver: no such file"],
  ]);
});
