// 59 -> "59s", 60 -> "1m 0s", 125 -> "2m 5s"
export function formatDuration(seconds: number): string {
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

// Share of successful runs in whole percent.
export function successRate(statuses: string[]): number {
  if (statuses.length === 0) return 0;
  const ok = statuses.filter((s) => s === "success").length;
  return Math.round((ok / statuses.length) * 100);
}
