import { blockKindOf } from "../blocks/kinds";
import { PLACEHOLDER_URL } from "../blocks/registry";
import type { BlockConfig, CanvasBlock } from "../blocks/types";
import { isSet, nonEmptyList, orDefault, trueUnlessFalse } from "./configValues";
import type { CommandParameters, CompiledCommand } from "./types";

type Mapper = (c: BlockConfig) => CompiledCommand | undefined;

function command(command_name: string, parameters: CommandParameters = {}): CompiledCommand {
  return { command_name, parameters };
}

// Adds the key only when the configuration value is set.
function putIfSet(params: CommandParameters, key: string, value: unknown): void {
  if (isSet(value)) params[key] = value;
}

function navigate(c: BlockConfig): CompiledCommand {
  const params: CommandParameters = {};
  const urls = nonEmptyList(c.urls);
  if (urls) params.urls = [...urls];
  params.url = urls ? urls[0] : orDefault(c.url, PLACEHOLDER_URL);
  return command("navigate", params);
}

function typeText(c: BlockConfig): CompiledCommand {
  const params: CommandParameters = {};
  const texts = nonEmptyList(c.texts);
  if (texts) params.texts = [...texts];
  params.selector = orDefault(c.selector, "input");
  params.text = texts ? texts[0] : orDefault(c.text, "");
  params.clear_first = trueUnlessFalse(c.clearFirst);
  return command("type_text", params);
}

function extractHtml(c: BlockConfig): CommandParameters {
  const params: CommandParameters = {
    selector: orDefault(c.selector, "body"),
    multiple: orDefault(c.multiple, false),
    inner_html: trueUnlessFalse(c.innerHtml),
  };
  putIfSet(params, "save_location", c.saveFolder);
  putIfSet(params, "filename", c.filename);
  return params;
}

function textWithAttribute(c: BlockConfig): CompiledCommand {
  return command("extract_text", {
    selector: orDefault(c.selector, "body"),
    attribute: orDefault(c.attributeName, "href"),
    multiple: orDefault(c.multiple, false),
  });
}

function dataExtractor(c: BlockConfig): CompiledCommand {
  const extractType = c.extractType;
  if (!isSet(extractType) || extractType === "text") {
    const params: CommandParameters = {
      selector: orDefault(c.selector, "body"),
      multiple: orDefault(c.multiple, false),
    };
    putIfSet(params, "attribute", c.attributeName);
    return command("extract_text", params);
  }
  if (extractType === "html") {
    const params = extractHtml(c);
    console.log("🔧 Generated HTML extraction command:", params);
    return command("extract_html", params);
  }
  if (extractType === "attribute") return textWithAttribute(c);
  if (extractType === "link") {
    return command("extract_links", { selector: orDefault(c.selector, "a"), absolute_urls: true });
  }
  return command("extract_text", { selector: orDefault(c.selector, "body"), multiple: orDefault(c.multiple, false) });
}

const noCommand: Mapper = () => undefined;

const MAPPERS: Record<string, Mapper> = {
  navigate,
  "go-back": () => command("go_back"),
  "go-forward": () => command("go_forward"),
  refresh: () => command("refresh"),
  click: (c) => {
    const params: CommandParameters = { selector: orDefault(c.selector, "body") };
    putIfSet(params, "timeout", c.timeout);
    return command("click", params);
  },
  "type-text": typeText,
  "select-option": (c) => {
    const params: CommandParameters = { selector: orDefault(c.selector, "select") };
    putIfSet(params, "value", c.optionValue);
    putIfSet(params, "text", c.optionText);
    return command("select_option", params);
  },
  scroll: (c) => {
    const params: CommandParameters = {
      direction: orDefault(c.direction, "down"),
      amount: orDefault(c.amount, 500),
    };
    putIfSet(params, "selector", c.selector);
    return command("scroll", params);
  },
  "extract-text": (c) => {
    const params: CommandParameters = {
      selector: orDefault(c.selector, "body"),
      multiple: orDefault(c.multiple, false),
    };
    putIfSet(params, "attribute", c.attribute);
    return command("extract_text", params);
  },
  "extract-html": (c) => {
    const params = extractHtml(c);
    console.log("🔧 Generated extract-html command:", params);
    return command("extract_html", params);
  },
  "extract-links": (c) =>
    command("extract_links", {
      selector: orDefault(c.selector, "a"),
      absolute_urls: trueUnlessFalse(c.absoluteUrls),
    }),
  "wait-for-element": (c) => {
    const params: CommandParameters = {
      selector: orDefault(c.selector, "body"),
      visible: trueUnlessFalse(c.visible),
    };
    putIfSet(params, "timeout", c.timeout);
    return command("wait_for_element", params);
  },
  "wait-for-text": (c) => {
    const params: CommandParameters = { text: orDefault(c.text, "") };
    putIfSet(params, "selector", c.selector);
    putIfSet(params, "timeout", c.timeout);
    return command("wait_for_text", params);
  },
  "wait-for-page-load": (c) => {
    const params: CommandParameters = {};
    putIfSet(params, "timeout", c.timeout);
    return command("wait_for_page_load", params);
  },
  sleep: (c) => command("sleep", { duration: orDefault(c.duration, 1) }),
  "element-exists": (c) => command("element_exists", { selector: orDefault(c.selector, "body") }),
  "element-visible": (c) => command("element_visible", { selector: orDefault(c.selector, "body") }),
  "text-contains": (c) => {
    const params: CommandParameters = {
      text: orDefault(c.text, ""),
      case_sensitive: orDefault(c.caseSensitive, false),
    };
    putIfSet(params, "selector", c.selector);
    return command("text_contains", params);
  },
  "set-window-size": (c) =>
    command("set_window_size", { width: orDefault(c.width, 1920), height: orDefault(c.height, 1080) }),
  "take-screenshot": (c) => {
    const params: CommandParameters = { full_page: orDefault(c.fullPage, false) };
    putIfSet(params, "filename", c.filename);
    putIfSet(params, "save_folder", c.saveFolder);
    return command("take_screenshot", params);
  },
  "inject-javascript": (c) =>
    command("inject_javascript", {
      js_code: orDefault(c.jsCode, ""),
      wait_for_completion: trueUnlessFalse(c.waitForCompletion),
      timeout: orDefault(c.timeout, 10),
    }),
  "loop-continue": () => command("loop_continue"),
  end: () => command("end_execution"),
  "structured-export": (c) =>
    command("structured_extract", {
      row_selector: orDefault(c.rowSelector, "tr"),
      columns: JSON.stringify(isSet(c.columns) ? c.columns : []),
      output_file: orDefault(c.fileName, "exported-data.csv"),
      save_location: orDefault(c.saveLocation, ""),
      include_headers: trueUnlessFalse(c.includeHeaders),
      file_mode: orDefault(c.fileMode, "create"),
    }),
  "set-proxy": noCommand,
  "url-input": (c) => command("navigate", { url: orDefault(c.url, PLACEHOLDER_URL) }),
  "css-selector": noCommand,
  "xpath-selector": noCommand,
  "data-extractor": dataExtractor,
  "attribute-extractor": textWithAttribute,
  "json-output": noCommand,
  "csv-output": noCommand,
};

export function blockToCommand(block: Pick<CanvasBlock, "id" | "config">): CompiledCommand | undefined {
  const kind = blockKindOf(block.id);
  const mapper = Object.prototype.hasOwnProperty.call(MAPPERS, kind) ? MAPPERS[kind] : undefined;
  if (!mapper) {
    console.warn(`Unknown block type: ${kind}`);
    return undefined;
  }
  return mapper(block.config ?? {});
}
