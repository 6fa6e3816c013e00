import { invoke } from "../lib/bridge";
import type { BrowserSessionInfo } from "../lib/types";

const HEADLESS_KEY = "browser.headless";

// Failures become page errors whose message carries the native text after a fixed prefix.
async function call<T>(command: string, prefix: string): Promise<T> {
  try {
    return await invoke<T>(command);
  } catch (error) {
    throw new Error(prefix + String(error));
  }
}

export class BrowserService {
  // Only the exact text "true" counts as on.
  static getHeadless(): boolean {
    try {
      return window.localStorage.getItem(HEADLESS_KEY) === "true";
    } catch {
      return false;
    }
  }

  static setHeadless(value: boolean): void {
    try {
      window.localStorage.setItem(HEADLESS_KEY, String(value));
    } catch {
      // the stored setting stays as it was
    }
  }

  static openBrowserSession(): Promise<string> {
    return call("open_browser_session", "Failed to open browser session: ");
  }

  static getBrowserSessionInfo(): Promise<BrowserSessionInfo> {
    return call("get_browser_session_info", "Failed to get browser session info: ");
  }

  static clearBrowserSession(): Promise<string> {
    return call("clear_browser_session", "Failed to clear browser session: ");
  }
}
