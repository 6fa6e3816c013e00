import { invoke } from "../lib/bridge";
import type { ChromeDriverInstallationInfo, ChromeInfo } from "../lib/types";

// Each method writes its own console line on failure and rejects with the native text.
async function call<T>(command: string, failure: string): Promise<T> {
  try {
    return await invoke<T>(command);
  } catch (error) {
    console.error(failure, error);
    throw error;
  }
}

export class ChromeService {
  static detectChromeInstallation(): Promise<ChromeInfo> {
    return call("detect_chrome_installation", "Failed to detect Chrome installation:");
  }

  static getChromeDriverInstallationInfo(): Promise<ChromeDriverInstallationInfo> {
    return call("get_chromedriver_installation_info", "Failed to get ChromeDriver installation info:");
  }

  static downloadChromeDriverForChrome(): Promise<boolean> {
    return call("download_chromedriver_for_chrome", "Failed to download ChromeDriver:");
  }

  static ensureChromeDriverRunning(): Promise<string> {
    return call("ensure_chromedriver_running", "Failed to ensure ChromeDriver is running:");
  }

  static getChromeDriverInstallationPath(): Promise<string> {
    return call("get_chromedriver_installation_path", "Failed to get ChromeDriver installation path:");
  }

  static debugAppDataPaths(): Promise<string> {
    return call("debug_app_data_paths", "Failed to get debug app data paths:");
  }

  static stopChromeDriverService(): Promise<string> {
    return call("stop_chromedriver_service", "Failed to stop ChromeDriver service:");
  }
}
