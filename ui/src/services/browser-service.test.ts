import { afterEach, describe, expect, it } from "vitest";
import { BrowserService } from "./browser-service";

function installWindow(storage: Partial<Storage>, invoke?: (cmd: string) => Promise<unknown>) {
  (globalThis as { window?: unknown }).window = {
    localStorage: storage,
    __GLEANARY_INTERNALS__: { invoke: (cmd: string) => invoke?.(cmd), transformCallback: () => 0 },
  };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("headless setting", () => {
  it.each([
    [null, false],
    ["true", true],
    ["TRUE", false],
    ["1", false],
    ["false", false],
  ])("a stored %s reads %s", (stored, on) => {
    installWindow({ getItem: () => stored });
    expect(BrowserService.getHeadless()).toBe(on);
  });

  it("an unreadable storage reads as off and a failed write is ignored", () => {
    installWindow({
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    });
    expect(BrowserService.getHeadless()).toBe(false);
    expect(() => BrowserService.setHeadless(true)).not.toThrow();
  });

  it("stores the text of the boolean", () => {
    const data: Record<string, string> = {};
    installWindow({ setItem: (k: string, v: string) => void (data[k] = v) });
    BrowserService.setHeadless(true);
    expect(data).toEqual({ "browser.headless": "true" });
  });
});

it("wraps a native failure into a page error after the fixed prefix", async () => {
  installWindow({}, () => Promise.reject("Failed to clear browser session: busy"));
  await expect(BrowserService.clearBrowserSession()).rejects.toThrow(
    "Failed to clear browser session: Failed to clear browser session: busy",
  );
});
