import { describe, expect, it } from "vitest";
import { formatDuration, successRate } from "./duration";
import { exportFileName, exportFileText } from "./export-file";
import { parseProjectExportText } from "./import-check";
import { projectSwatchLabel, workspaceSwatchLabel } from "./palette";
import { formatLastModified } from "./relative-time";

describe("export file", () => {
  it.each([
    ["My Shop #1", "my_shop__1_export.json"],
    ["#!?", "____export.json"],
    ["Café", "caf__export.json"],
  ])("%s is saved as %s", (name, file) => expect(exportFileName(name)).toBe(file));

  it("keeps the answer's key order with a two-space indent", () => {
    const text = exportFileText({
      version: "1.0.0",
      exported_at: "t",
      project: { name: "n", description: null, color: "c", template_id: null },
      blocks: [],
      connections: [],
    });
    expect(text).toBe(
      '{\n  "version": "1.0.0",\n  "exported_at": "t",\n  "project": {\n    "name": "n",\n    "description": null,\n' +
        '    "color": "c",\n    "template_id": null\n  },\n  "blocks": [],\n  "connections": []\n}',
    );
  });
});

describe("import check", () => {
  const good = { version: "1.0.0", exported_at: "t", project: { name: "n" }, blocks: [], connections: [] };
  it("accepts empty lists", () => expect(parseProjectExportText(JSON.stringify(good)).blocks).toEqual([]));
  it.each([
    ["without blocks", JSON.stringify({ ...good, blocks: undefined }), "Invalid project export format"],
    ["with an empty version", JSON.stringify({ ...good, version: "" }), "Invalid project export format"],
    ["of null", "null", "Invalid project export format"],
  ])("rejects a file %s", (_, text, reason) =>
    expect(() => parseProjectExportText(text)).toThrow("Failed to parse project export file: " + reason),
  );
  it("rejects text that is not JSON with the parser's reason", () => {
    expect(() => parseProjectExportText("{")).toThrow(/^Failed to parse project export file: ./);
  });
});

describe("relative time", () => {
  const now = Date.parse("2025-06-30T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [ago(59_999), "Just now"],
    [ago(-5_000_000), "Just now"],
    [ago(60_000), "1m ago"],
    [ago(3_599_999), "59m ago"],
    [ago(3_600_000), "1h ago"],
    [ago(86_399_999), "23h ago"],
    [ago(86_400_000), "1d ago"],
    [ago(7 * 86_400_000), "1w ago"],
    [ago(29 * 86_400_000), "4w ago"],
  ])("%s reads %s", (time, text) => expect(formatLastModified(time, now)).toBe(text));
  it("reads native nanosecond times", () =>
    expect(formatLastModified("2025-06-30T11:58:00.123456789+00:00", now)).toBe("1m ago"));
  it("shows the date after 30 days", () =>
    expect(formatLastModified(ago(30 * 86_400_000), now)).toBe(new Date(now - 30 * 86_400_000).toLocaleDateString()));
});

describe("durations and rates", () => {
  it.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m 0s"],
    [125, "2m 5s"],
  ])("%i seconds read %s", (s, text) => expect(formatDuration(s)).toBe(text));
  it("rounds the success rate", () => {
    expect(successRate(["success", "success", "failed"])).toBe(67);
    expect(successRate([])).toBe(0);
  });
});

it("labels swatches for assistive technology", () => {
  expect(projectSwatchLabel("bg-[#fa4d56]")).toBe("Select color [#fa4d56]");
  expect(workspaceSwatchLabel("bg-[#fa4d56]")).toBe("Select workspace color bg-[#fa4d56]");
});
