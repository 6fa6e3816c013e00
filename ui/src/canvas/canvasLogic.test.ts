import { describe, expect, it } from "vitest";
import { block, connection } from "../testing/canvasFixtures";
import { connectionExists, judgeSecondClick, newConnection } from "./connecting";
import { anchorInLayer, anchorOnRect } from "./connectorPosition";
import { edgePath, edgeTone, edgeWidths } from "./edgePath";
import { isBlockConfigured } from "./isBlockConfigured";
import { loopMarks } from "./loops";
import { fromCanvasRows, parseStoredConfig, toCanvasRows } from "./rows";
import { newBlockPosition, zoomBy, zoomPercent } from "./view";

describe("edgePath", () => {
  it.each([
    [{ x: 0, y: 0 }, { x: 100, y: 0 }, "right", "left", "M 0 0 C 30 0, 70 0, 100 0"],
    // From a true connector the first handle stays on the start point.
    [{ x: 0, y: 0 }, { x: 100, y: 0 }, "true", "left", "M 0 0 C 0 0, 70 0, 100 0"],
    // Going left into a left connector: the handle still sits h to the left of the end.
    [{ x: 200, y: 0 }, { x: 0, y: 0 }, "right", "left", "M 200 0 C 260 0, -60 0, 0 0"],
    // Long edges cap the handle at 150.
    [{ x: 0, y: 0 }, { x: 1000, y: 0 }, "right", "left", "M 0 0 C 150 0, 850 0, 1000 0"],
    // Short edges use at least 30; vertical into top.
    [{ x: 0, y: 0 }, { x: 0, y: 50 }, "bottom", "top", "M 0 0 C 0 30, 0 20, 0 50"],
    // Upwards into bottom.
    [{ x: 0, y: 100 }, { x: 0, y: 0 }, "right", "bottom", "M 0 100 C 30 100, 0 30, 0 0"],
    [{ x: 0.5, y: 0 }, { x: 100.5, y: 0 }, "right", "left", "M 0.5 0 C 30.5 0, 70.5 0, 100.5 0"],
  ])("%j -> %j (%s, %s)", (from, to, fs, ts, expected) => expect(edgePath(from, to, fs, ts)).toBe(expected));

  it.each([
    [1, false, { halo: 3, hit: 14, line: 1.5 }],
    [0.5, false, { halo: 6, hit: 28, line: 3 }],
    [2, false, { halo: 2, hit: 10, line: 1 }],
    [1, true, { halo: 3, hit: 14, line: 2.5 }],
    [2, true, { halo: 2, hit: 10, line: 1.5 }],
  ])("widths at zoom %d (hovered %s)", (zoom, hovered, expected) => expect(edgeWidths(zoom, hovered)).toEqual(expected));

  it.each([
    [true, true, "true", "hover"],
    [false, true, "false", "amber"],
    [false, false, "true", "green"],
    [false, false, "false", "red"],
    [false, false, "left", "blue"],
  ])("tone hovered=%s back=%s from %s is %s", (h, b, c, tone) => expect(edgeTone(h, b, c)).toBe(tone));
});

describe("isBlockConfigured", () => {
  it.each([
    ["navigate", { url: "" }, false],
    ["navigate", { url: "https://x" }, true],
    ["type-text", { selector: "input", text: "", texts: [] }, false],
    ["type-text", { selector: "input", text: "", texts: ["a"] }, true],
    ["type-text", { selector: "", text: "hi" }, false],
    ["select-option", {}, false],
    ["sleep", { duration: 0 }, false],
    ["set-proxy", { proxyType: "none" }, true],
    ["set-proxy", { proxyType: "http", proxyHost: "h", proxyPort: 0 }, false],
    ["set-proxy", { proxyType: "http", proxyHost: "h", proxyPort: 1 }, true],
    ["set-window-size", { width: 1, height: 0 }, false],
    ["data-extractor", {}, false],
    ["attribute-extractor", { attributeName: "href" }, true],
    ["end", {}, true],
    ["not-in-registry", {}, true],
  ])("%s %j -> %s", (kind, config, expected) => expect(isBlockConfigured(kind, config)).toBe(expected));
});

const conn = connection;

// The anchor from a block's position and size is the one measured on its drawn card, whatever
// the view: a card of 176 by 72 at (-40.5, 20) seen through pan and zoom.
describe("anchors", () => {
  const position = { x: -40.5, y: 20 };
  const size = { width: 176, height: 72 };
  const canvas = { left: 250, top: 90 };
  it.each([
    ["left", 1, { x: 0, y: 0 }],
    ["right", 0.5, { x: 300, y: -120 }],
    ["true", 2, { x: -75, y: 40 }],
    ["false", 0.3, { x: 0, y: 0 }],
    ["top", 1.7, { x: 12, y: 0 }],
    ["bottom", 5, { x: -3, y: 7 }],
  ])("%s at zoom %d", (connectorId, zoom, pan) => {
    const left = canvas.left + pan.x + position.x * zoom;
    const top = canvas.top + pan.y + position.y * zoom;
    const rect = { left, top, right: left + size.width * zoom, bottom: top + size.height * zoom, width: size.width * zoom, height: size.height * zoom };
    const measured = anchorOnRect(rect, canvas, connectorId, { zoom, pan })!;
    const computed = anchorInLayer(position, size, connectorId, zoom)!;
    expect(computed.x).toBeCloseTo(measured.x, 9);
    expect(computed.y).toBeCloseTo(measured.y, 9);
  });
});

describe("loop marks", () => {
  it("marks both ends of a back edge and multi-input blocks with more than one entry", () => {
    const { backEdges, loopBlocks } = loopMarks(
      [
        block("click-1"),
        block("sleep-2"),
        block("navigate-3", { urls: ["a", "b"] }),
        block("type-text-4", { texts: ["only"] }),
        block("refresh-5"),
      ],
      [conn("c1", "click-1", "sleep-2"), conn("c2", "sleep-2", "click-1"), conn("c3", "refresh-5", "refresh-5")],
    );
    expect(backEdges).toEqual(new Set(["c2", "c3"]));
    expect(loopBlocks).toEqual(new Set(["click-1", "sleep-2", "navigate-3", "refresh-5"]));
  });
});

describe("connecting", () => {
  const existing = [conn("c1", "A", "B")];
  it.each([
    [{ blockId: "A", connectorId: "right" }, { blockId: "A", connectorId: "right" }, "cancel"],
    [{ blockId: "A", connectorId: "right" }, { blockId: "A", connectorId: "left" }, "refuse-self"],
    [{ blockId: "A", connectorId: "right" }, { blockId: "B", connectorId: "left" }, undefined],
  ])("second click %j then %j", (start, clicked, expected) => expect(judgeSecondClick(start, clicked)).toBe(expected));

  it.each([
    [{ blockId: "A", connectorId: "right" }, { blockId: "B", connectorId: "left" }, true],
    [{ blockId: "B", connectorId: "left" }, { blockId: "A", connectorId: "right" }, true],
    [{ blockId: "A", connectorId: "right" }, { blockId: "B", connectorId: "right" }, false],
    [{ blockId: "A", connectorId: "left" }, { blockId: "B", connectorId: "left" }, false],
  ])("duplicate of %j -> %j is %s", (s, e, expected) => expect(connectionExists(s, e, existing)).toBe(expected));

  it("connects from the first-clicked connector to the second, whatever their sides", () => {
    expect(newConnection({ blockId: "A", connectorId: "left" }, { blockId: "B", connectorId: "left" }, 1712)).toEqual({
      id: "conn-1712",
      fromBlockId: "A",
      fromConnectorId: "left",
      toBlockId: "B",
      toConnectorId: "left",
    });
  });
});

describe("view", () => {
  it("keeps the layer point under the pointer while zooming", () => {
    const origin = { left: 100, top: 50 };
    const v = zoomBy({ zoom: 1, pan: { x: 10, y: 20 } }, 0.1, { x: 300, y: 250 }, origin);
    expect(v.zoom).toBeCloseTo(1.1);
    // Layer point under (300,250) before: (190,180); after it must map back to the same screen point.
    expect(origin.left + v.pan.x + 190 * v.zoom).toBeCloseTo(300);
    expect(origin.top + v.pan.y + 180 * v.zoom).toBeCloseTo(250);
  });

  it.each([
    [0.1, -0.1, 0.1],
    [5, 0.1, 5],
    [1, -0.1, 0.9],
  ])("zoom %d by %d stays within 0.1..5", (zoom, step, expected) =>
    expect(zoomBy({ zoom, pan: { x: 3, y: 4 } }, step)).toEqual({ zoom: expected, pan: { x: 3, y: 4 } }),
  );

  it("places new blocks off-centre of the view and shows the rounded percentage", () => {
    expect(newBlockPosition({ zoom: 2, pan: { x: 100, y: 0 } }, 800, 600)).toEqual({ x: 106, y: 100 });
    let z = 1;
    for (let i = 0; i < 3; i++) z += 0.1;
    expect(zoomPercent(z)).toBe("130%");
  });
});

describe("canvas rows", () => {
  const blocks = [
    { ...block("navigate-1712345678901", { url: "https://a", gone: undefined, color: "bg-[#4589ff]" }), position: { x: 1.5, y: -2 } },
  ];
  const connections = [conn("conn-9", "navigate-1712345678901", "sleep-2")];

  it("builds rows with per-project row ids, one time and compact config", () => {
    const now = new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 6));
    const rows = toCanvasRows("p-1", blocks, connections, now);
    expect(rows.blocks).toEqual([
      {
        id: "navigate-1712345678901-db-p-1",
        project_id: "p-1",
        block_id: "navigate-1712345678901",
        block_type: "process",
        title: "navigate-1712345678901",
        description: "",
        position_x: 1.5,
        position_y: -2,
        config: '{"url":"https://a","color":"bg-[#4589ff]"}',
        created_at: "2024-01-02T03:04:05.006Z",
        updated_at: "2024-01-02T03:04:05.006Z",
      },
    ]);
    expect(Object.keys(rows.connections[0])).toEqual([
      "id",
      "project_id",
      "from_block_id",
      "from_connector_id",
      "to_block_id",
      "to_connector_id",
      "created_at",
    ]);
    expect(toCanvasRows("p-2", blocks, [], now).blocks[0].id).not.toBe(rows.blocks[0].id);
    expect(toCanvasRows(null, blocks, connections, now)).toEqual({ blocks: [], connections: [] });
  });

  it("reads stored rows back, with broken configs as empty objects", () => {
    const rows = toCanvasRows("p-1", blocks, connections, new Date());
    const back = fromCanvasRows({ blocks: [...rows.blocks, { ...rows.blocks[0], block_id: "x-1", config: "{nope" }], connections: rows.connections });
    expect(back.blocks[0]).toEqual({ ...blocks[0], config: { url: "https://a", color: "bg-[#4589ff]" } });
    expect(back.blocks[1].config).toEqual({});
    expect(back.connections).toEqual(connections);
  });

  it.each([["{nope"], ["null"], ["[1]"], ["7"], [""], ['"text"']])("config %j reads as {}", (text) =>
    expect(parseStoredConfig(text)).toEqual({}),
  );
});
