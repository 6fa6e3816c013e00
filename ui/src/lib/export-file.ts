import type { ProjectExport } from "./types";

// "My Shop #1" -> "my_shop__1_export.json"
export function exportFileName(projectName: string): string {
  return projectName.replace(/[^a-zA-Z0-9]/g, "_").toLowerCase() + "_export.json";
}

// Keys keep the order the native answer gave them.
export function exportFileText(record: ProjectExport): string {
  return JSON.stringify(record, null, 2);
}
