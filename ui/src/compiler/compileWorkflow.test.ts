import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BlockConfig, CanvasConnection } from "../blocks/types";
import { block, connection } from "../testing/canvasFixtures";
import { blockToCommand } from "./blockToCommand";
import { compileWorkflow } from "./compileWorkflow";
import { findLoopConnections } from "./findLoopConnections";

let seq = 0;
const conn = (from: string, to: string, fromConnectorId?: string, toConnectorId?: string): CanvasConnection =>
  connection(`conn-${++seq}`, from, to, fromConnectorId, toConnectorId);

const S = "navigate-1";
const A = "click-2";
const B = "sleep-3";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const ann = (p: Record<string, unknown>) => ({
  id: p.__block_id,
  count: p.__execution_count,
  path: p.__execution_path,
  next: p.__flow_control,
});

describe("graph build", () => {
  it("compiles S -> A -> B with B -> A as S, A, B with A entered twice", async () => {
    const { commands } = await compileWorkflow([block(S), block(A), block(B)], [conn(S, A), conn(A, B), conn(B, A)]);
    expect(commands.map((c) => ann(c.parameters))).toEqual([
      { id: S, count: 1, path: "", next: { hasNext: true, nextNodes: [{ targetId: A, condition: "always" }] } },
      { id: A, count: 2, path: `${S} -> ${A}`, next: { hasNext: true, nextNodes: [{ targetId: B, condition: "always" }] } },
      {
        id: B,
        count: 1,
        path: `${S} -> ${A} -> ${B}`,
        next: { hasNext: true, nextNodes: [{ targetId: A, condition: "always" }] },
      },
    ]);
    // Annotations come after the command's own parameters, in this order.
    expect(Object.keys(commands[0].parameters)).toEqual([
      "url",
      "__block_id",
      "__execution_count",
      "__execution_path",
      "__flow_control",
    ]);
  });

  it("gives a self-loop count 2 and lists the block among its own next nodes", async () => {
    const { commands } = await compileWorkflow([block(S)], [conn(S, S)]);
    // S has an incoming link from itself, so nothing is a root.
    expect(commands).toEqual([]);
    const { commands: withRoot } = await compileWorkflow([block(A), block(S)], [conn(A, S), conn(S, S)]);
    expect(withRoot.map((c) => ann(c.parameters))[1]).toMatchObject({
      id: S,
      count: 2,
      next: { hasNext: true, nextNodes: [{ targetId: S, condition: "always" }] },
    });
  });

  it("stops at a block that becomes no command", async () => {
    const css = "css-selector-5";
    const { commands } = await compileWorkflow([block(A), block(css), block(B)], [conn(A, css), conn(css, B)]);
    expect(commands.map((c) => c.parameters.__block_id)).toEqual([A]);
    expect(commands[0].parameters.__flow_control).toEqual({
      hasNext: true,
      nextNodes: [{ targetId: css, condition: "always" }],
    });
  });

  it.each([
    ["true first", ["true", "false"], ["X", "Y"], ["true", "false"]],
    ["false first", ["false", "true"], ["Y", "X"], ["false", "true"]],
  ])("orders condition branches by connection order (%s)", async (_name, connectors, targets, conditions) => {
    const C = "element-exists-9";
    const X = "click-10";
    const Y = "sleep-11";
    const ids: Record<string, string> = { X, Y };
    const links = connectors.map((side, i) => conn(C, ids[targets[i]], side));
    const { commands } = await compileWorkflow([block(C), block(X), block(Y)], links);
    expect(commands[0].parameters.__flow_control).toEqual({
      hasNext: true,
      nextNodes: targets.map((t, i) => ({ targetId: ids[t], condition: conditions[i] })),
    });
  });

  it("marks branches of non-condition blocks and other connectors as always", async () => {
    const C = "text-contains-1";
    const { commands } = await compileWorkflow([block(C), block(A), block(B)], [conn(C, A, "left"), conn(C, B, "true")]);
    expect((commands[0].parameters.__flow_control as { nextNodes: unknown[] }).nextNodes).toEqual([
      { targetId: A, condition: "always" },
      { targetId: B, condition: "true" },
    ]);
  });

  it("keeps the first route to a block reached twice and compiles two roots in order", async () => {
    const M = "refresh-7";
    const R2 = "go-back-8";
    const { commands } = await compileWorkflow(
      [block(S), block(A), block(B), block(M), block(R2)],
      [conn(S, A), conn(S, B), conn(B, M), conn(A, M)],
    );
    expect(commands.map((c) => [c.parameters.__block_id, c.parameters.__execution_path, c.parameters.__execution_count])).toEqual([
      [S, "", 1],
      [A, `${S} -> ${A}`, 1],
      [M, `${S} -> ${A} -> ${M}`, 1],
      [B, `${S} -> ${B}`, 1],
      [R2, "", 1],
    ]);
  });

  it("compiles nothing from a cycle no root leads into, nor from an empty canvas", async () => {
    expect((await compileWorkflow([block(A), block(B)], [conn(A, B), conn(B, A)])).commands).toEqual([]);
    expect(await compileWorkflow([], [])).toEqual({ commands: [], proxyConfig: null });
  });

  it("treats set-proxy blocks as outside the graph", async () => {
    const P = "set-proxy-1";
    const { commands, proxyConfig } = await compileWorkflow(
      [block(P, { proxyType: "http", proxyHost: "h", proxyPort: 3128 }), block(A), block(B)],
      [conn(P, A), conn(A, B), conn(B, P)],
    );
    // A is a root (its only incoming link leaves a set-proxy block); B still names P as next.
    expect(commands.map((c) => c.parameters.__block_id)).toEqual([A, B]);
    expect(commands[1].parameters.__flow_control).toEqual({
      hasNext: true,
      nextNodes: [{ targetId: P, condition: "always" }],
    });
    expect(proxyConfig).toEqual({ proxy_type: "http", host: "h", port: 3128 });
  });

  it("changes neither input list nor any configuration", async () => {
    const blocks = [block(S, { urls: ["https://a"] }), block(A)];
    const connections = [conn(S, A)];
    const before = JSON.stringify({ blocks, connections });
    const { commands } = await compileWorkflow(blocks, connections);
    (commands[0].parameters.urls as string[]).push("x");
    expect(JSON.stringify({ blocks, connections })).toBe(before);
  });
});

describe("proxy configuration", () => {
  const P1 = "set-proxy-1";
  const P2 = "set-proxy-2";
  it.each([
    ["first says none", [{ proxyType: "none" }, { proxyType: "http", proxyHost: "h", proxyPort: 1 }], null],
    ["no type", [{ proxyHost: "h" }], null],
    ["port number", [{ proxyType: "http", proxyHost: "h", proxyPort: 8080 }], { proxy_type: "http", host: "h", port: 8080 }],
    ["port 8080x", [{ proxyType: "socks5", proxyHost: "h", proxyPort: "8080x" }], { proxy_type: "socks5", host: "h", port: 8080 }],
    ["port abc", [{ proxyType: "http", proxyHost: "h", proxyPort: "abc" }], { proxy_type: "http", host: "h", port: null }],
    ["port empty", [{ proxyType: "http", proxyHost: "h", proxyPort: "" }], { proxy_type: "http", host: "h" }],
    ["port  +70000", [{ proxyType: "http", proxyHost: "h", proxyPort: " +70000" }], { proxy_type: "http", host: "h", port: 70000 }],
    ["no host key", [{ proxyType: "https", proxyPort: 1 }], { proxy_type: "https", port: 1 }],
  ])("%s", async (_name, configs, expected) => {
    const blocks = configs.map((c, i) => block(i === 0 ? P1 : P2, c as BlockConfig));
    const { proxyConfig, commands } = await compileWorkflow(blocks, []);
    expect(proxyConfig).toEqual(expected);
    if (expected) expect(Object.keys(proxyConfig!)).toEqual(Object.keys(expected));
    expect(commands).toEqual([]);
  });
});

describe("blockToCommand", () => {
  it.each<[string, BlockConfig, string, Record<string, unknown>]>([
    ["navigate-1", {}, "navigate", { url: "https://example.com" }],
    ["navigate-1", { url: "https://u", urls: ["https://a"] }, "navigate", { urls: ["https://a"], url: "https://a" }],
    ["navigate-1", { url: "https://u", urls: [] }, "navigate", { url: "https://u" }],
    ["go-back-1712345678901", {}, "go_back", {}],
    ["click-1", { timeout: 0 }, "click", { selector: "body" }],
    ["click-1", { selector: "#b", timeout: 5 }, "click", { selector: "#b", timeout: 5 }],
    ["type-text-1", { texts: [], text: "hi" }, "type_text", { selector: "input", text: "hi", clear_first: true }],
    [
      "type-text-1",
      { texts: ["a", "b"], text: "hi", clearFirst: false, selector: "#q" },
      "type_text",
      { texts: ["a", "b"], selector: "#q", text: "a", clear_first: false },
    ],
    ["select-option-1", {}, "select_option", { selector: "select" }],
    ["select-option-1", { optionValue: "US", optionText: "U" }, "select_option", { selector: "select", value: "US", text: "U" }],
    ["scroll-1", { amount: 0 }, "scroll", { direction: "down", amount: 500 }],
    ["scroll-1", { direction: "up", amount: 20, selector: "#s" }, "scroll", { direction: "up", amount: 20, selector: "#s" }],
    ["extract-text-1", { attribute: "href" }, "extract_text", { selector: "body", multiple: false, attribute: "href" }],
    [
      "extract-html-1",
      { innerHtml: false, saveFolder: "/tmp/x", filename: "f" },
      "extract_html",
      { selector: "body", multiple: false, inner_html: false, save_location: "/tmp/x", filename: "f" },
    ],
    ["extract-links-1", { absoluteUrls: "no" }, "extract_links", { selector: "a", absolute_urls: true }],
    ["wait-for-element-1", { visible: false, timeout: 3 }, "wait_for_element", { selector: "body", visible: false, timeout: 3 }],
    ["wait-for-text-1", { selector: "#x" }, "wait_for_text", { text: "", selector: "#x" }],
    ["wait-for-page-load-1", { timeout: 0 }, "wait_for_page_load", {}],
    ["sleep-1", { duration: 0 }, "sleep", { duration: 1 }],
    ["element-exists-1", {}, "element_exists", { selector: "body" }],
    ["element-visible-1", { selector: "#v" }, "element_visible", { selector: "#v" }],
    ["text-contains-1", { text: "t", caseSensitive: true }, "text_contains", { text: "t", case_sensitive: true }],
    ["set-window-size-1", { width: 800 }, "set_window_size", { width: 800, height: 1080 }],
    [
      "take-screenshot-1",
      { filename: "s.png", saveFolder: "", fullPage: true },
      "take_screenshot",
      { full_page: true, filename: "s.png" },
    ],
    ["inject-javascript-1", {}, "inject_javascript", { js_code: "", wait_for_completion: true, timeout: 10 }],
    ["loop-continue-1", {}, "loop_continue", {}],
    ["end-1", {}, "end_execution", {}],
    [
      "structured-export-1",
      { columns: [{ selector: ".p", name: "Price", attribute: "text", isJs: false }], fileMode: "append" },
      "structured_extract",
      {
        row_selector: "tr",
        columns: '[{"selector":".p","name":"Price","attribute":"text","isJs":false}]',
        output_file: "exported-data.csv",
        save_location: "",
        include_headers: true,
        file_mode: "append",
      },
    ],
    [
      "structured-export-1",
      {},
      "structured_extract",
      {
        row_selector: "tr",
        columns: "[]",
        output_file: "exported-data.csv",
        save_location: "",
        include_headers: true,
        file_mode: "create",
      },
    ],
    ["url-input-1", { url: "https://u" }, "navigate", { url: "https://u" }],
    ["data-extractor-1", { attributeName: "id" }, "extract_text", { selector: "body", multiple: false, attribute: "id" }],
    ["data-extractor-1", { extractType: "attribute" }, "extract_text", { selector: "body", attribute: "href", multiple: false }],
    ["data-extractor-1", { extractType: "link", selector: "nav a" }, "extract_links", { selector: "nav a", absolute_urls: true }],
    ["data-extractor-1", { extractType: "html" }, "extract_html", { selector: "body", multiple: false, inner_html: true }],
    ["data-extractor-1", { extractType: "other", attributeName: "x" }, "extract_text", { selector: "body", multiple: false }],
    ["attribute-extractor-1", {}, "extract_text", { selector: "body", attribute: "href", multiple: false }],
  ])("%s %j -> %s", (id, config, name, params) => {
    const cmd = blockToCommand({ id, config });
    expect(cmd).toEqual({ command_name: name, parameters: params });
    expect(Object.keys(cmd!.parameters)).toEqual(Object.keys(params));
  });

  it.each(["set-proxy-1", "css-selector-1", "xpath-selector-1", "json-output-1", "csv-output-1"])(
    "%s becomes no command quietly",
    (id) => {
      expect(blockToCommand({ id, config: {} })).toBeUndefined();
      expect(console.warn).not.toHaveBeenCalled();
    },
  );

  it.each([
    ["file-input-1", "file-input"],
    ["mystery-12", "mystery"],
  ])("%s becomes no command with a warning", (id, kind) => {
    expect(blockToCommand({ id, config: {} })).toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith(`Unknown block type: ${kind}`);
  });
});

describe("findLoopConnections", () => {
  it("finds the back edge of S -> A -> B -> A", () => {
    const back = conn(B, A);
    expect(findLoopConnections([block(S), block(A), block(B)], [conn(S, A), conn(A, B), back])).toEqual(new Set([back.id]));
  });

  it("picks the edge leaving the second block of a two-block cycle", () => {
    const ab = conn(A, B);
    const ba = conn(B, A);
    expect(findLoopConnections([block(A), block(B)], [ab, ba])).toEqual(new Set([ba.id]));
    expect(findLoopConnections([block(B), block(A)], [ab, ba])).toEqual(new Set([ab.id]));
  });

  it("counts a self connection and ignores forward joins", () => {
    const self = conn(A, A);
    expect(findLoopConnections([block(S), block(A), block(B)], [conn(S, A), conn(S, B), conn(A, B), self])).toEqual(
      new Set([self.id]),
    );
  });
});
