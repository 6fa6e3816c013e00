// What a run's answer becomes: its duration texts, the record's counts and files, the stored data.
import type { OutputFile } from "../lib/types";

// A value counts as set unless it is absent, false, zero, an empty text or null.
export const isSet = (v: unknown): boolean =>
  v !== undefined && v !== null && v !== false && v !== 0 && v !== "" && !Number.isNaN(v);

export const durationText = (seconds: number): string => seconds.toFixed(1);

// Halves go upwards, as the record's whole seconds are read by people, not by a banker.
export const recordedSeconds = (text: string): number => Math.floor(Number(text) + 0.5);

const field = (data: unknown, key: string): unknown =>
  data !== null && typeof data === "object" && !Array.isArray(data) ? (data as Record<string, unknown>)[key] : undefined;

// The data to keep for the run: the extracted values when there are any, else the whole answer data.
export const scrapedDataOf = (data: unknown): unknown => {
  const extracted = field(data, "extracted_data");
  return isSet(extracted) ? extracted : data;
};

// The number of result values the executor reports; it counts them itself in `commands_executed`.
export const recordsCountOf = (data: unknown): number => {
  const n = field(data, "commands_executed");
  return typeof n === "number" && Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0;
};

export const outputFilesOf = (runId: string, success: boolean, data: unknown): OutputFile[] =>
  success && data !== null && data !== undefined
    ? [{ file_type: "json", size: JSON.stringify(data).length, url: `/downloads/run-${runId}.json` }]
    : [];

export const dataField = field;
