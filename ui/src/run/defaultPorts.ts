// The run control bound to the page's bridge and services. The run service and the Chrome
// service are loaded on first use, each as its own script file.
import { compileWorkflow } from "../compiler/compileWorkflow";
import { BrowserService } from "../services/browser-service";
import { ProjectService } from "../services/project-service";
import type { RunPorts, ScrapperApi } from "./ports";
import { newSessionId } from "./sessionId";

export const loadScrapperService = async (): Promise<ScrapperApi> =>
  (await import("./ScrapperService")).ScrapperService.getInstance();

type CreateRequest = Parameters<typeof ProjectService.createRunRecord>[0];

export const defaultRunPorts: RunPorts = {
  loadScrapper: loadScrapperService,
  loadChrome: async () => (await import("../services/chrome-service")).ChromeService,
  records: {
    // The request carries the project and the trigger only; the store sets the status.
    createRunRecord: (request) => ProjectService.createRunRecord(request as CreateRequest),
    updateRunRecord: (runId, status, duration, recordsExtracted, errorMessage, outputFiles, metadata) =>
      ProjectService.updateRunRecord(runId, status, duration, recordsExtracted, errorMessage, outputFiles, metadata),
    storeRunScrapedData: (runId, data) => ProjectService.storeRunScrapedData(runId, data),
  },
  getHeadless: () => BrowserService.getHeadless(),
  compile: compileWorkflow,
  newSessionId: () => newSessionId(),
  now: () => performance.now(),
  localTimestamp: () => new Date().toLocaleString(),
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
};
