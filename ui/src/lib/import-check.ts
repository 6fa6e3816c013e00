import type { ProjectExport } from "./types";

// Checks only what the page relies on; the native import decodes the rest.
export function parseProjectExportText(text: string): ProjectExport {
  try {
    const data = JSON.parse(text);
    if (
      !data ||
      typeof data !== "object" ||
      !data.version ||
      !data.project ||
      !data.blocks ||
      !data.connections
    ) {
      throw new Error("Invalid project export format");
    }
    return data as ProjectExport;
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error("Failed to parse project export file: " + reason);
  }
}
