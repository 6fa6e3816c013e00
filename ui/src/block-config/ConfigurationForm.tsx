import { ChevronDown, ChevronRight, Code } from "lucide-react";
import type { BlockConfig } from "../blocks/types";
import { ColumnEditor } from "./ColumnEditor";
import { Note, NumberField, SwitchField, TextAreaField } from "./fields";
import { custom, type FieldSpec, folder, type FormState, num, onlyWhen, renderFields, select, text, toggle } from "./fieldSpecs";

export type { FormState } from "./fieldSpecs";

const NO_CONFIG = "This command doesn't require any configuration.";
const NOTHING_TO_CONFIGURE = "No specific configuration options available for this block type.";
const FOLDER_FAILURE = "Failed to open folder dialog:";
const SELECTOR_HELP = "CSS selector or XPath to identify the element";
const ELEMENT_HELP = "CSS selector to identify the elements";
const TIMEOUT = "Timeout (seconds)";
const ELEMENT_SELECTOR = "Element Selector *";
const MULTIPLE = "Extract from multiple elements";
const SEARCH_WITHIN = "Search Within Element (optional)";
const WHOLE_PAGE = "Leave empty to search entire page";

const note = (message: string) => custom(() => <Note>{message}</Note>);

// The box of lines a run loops over; the dialog keeps its text apart from the configuration.
const loopLines = (label: string, placeholder: string, help: string, lines: (s: FormState) => [string, (text: string) => void]) =>
  custom((s) => {
    const [value, onChange] = lines(s);
    return <TextAreaField label={label} rows={4} value={value} placeholder={placeholder} help={help} onChange={onChange} />;
  });

const htmlSaveFields: FieldSpec[] = [
  folder("Save Folder (Optional)", "saveFolder", "Choose folder to save HTML files...", "Select folder to save HTML files", FOLDER_FAILURE, {
    help: "If specified, HTML content will be saved to files in this folder. Leave empty to only return data.",
    clearable: true,
  }),
  text("Filename (Optional)", "filename", "extracted-html", "Base filename for saved HTML files. Extension will be added automatically."),
];

const proxyActive = (c: BlockConfig) => Boolean(c.proxyType) && c.proxyType !== "none";

const extractTypeOf = (c: BlockConfig) => (c.extractType ? String(c.extractType) : "text");

const FORMS: Record<string, FieldSpec[]> = {
  navigate: [
    text("Target URL *", "url", "https://example.com/page"),
    loopLines(
      "Multiple URLs (one per line)",
      "https://example.com/page-1\nhttps://example.com/page-2",
      "If provided, the scraper will loop over these URLs sequentially.",
      (s) => [s.urlLines, s.setUrlLines],
    ),
  ],
  "go-back": [note(NO_CONFIG)],
  "go-forward": [note(NO_CONFIG)],
  refresh: [note(NO_CONFIG)],
  click: [text(ELEMENT_SELECTOR, "selector", ".button, #submit, [data-testid='login']", SELECTOR_HELP), num(TIMEOUT, "timeout", "30")],
  "type-text": [
    text("Input Element Selector *", "selector", "input[name='username'], #email"),
    text("Text to Type *", "text", "Hello World"),
    loopLines(
      "Multiple Texts (one per line)",
      "Search term 1\nSearch term 2",
      "If provided, the scraper will loop over these texts sequentially.",
      (s) => [s.textLines, s.setTextLines],
    ),
    toggle("Clear existing text first", "clearFirst"),
  ],
  "select-option": [
    text("Select Element Selector *", "selector", "select[name='country'], #dropdown"),
    text("Option Value", "optionValue", "US"),
    text("Option Text (alternative to value)", "optionText", "United States"),
  ],
  scroll: [
    select("Scroll Direction", "direction", "down", [
      ["up", "Up"],
      ["down", "Down"],
      ["left", "Left"],
      ["right", "Right"],
    ]),
    num("Scroll Amount (pixels)", "amount", "500"),
    text("Target Element (optional)", "selector", "Leave empty to scroll the page"),
  ],
  "extract-text": [
    text(ELEMENT_SELECTOR, "selector", ".title, h1, [data-product-name]"),
    toggle(MULTIPLE, "multiple"),
    text("Attribute Name (optional)", "attribute", "Leave empty for text content, or enter: href, src, data-id"),
  ],
  "extract-html": [
    text(ELEMENT_SELECTOR, "selector", ".content, article, .product-details"),
    toggle(MULTIPLE, "multiple"),
    toggle("Inner HTML (unchecked for outer HTML)", "innerHtml"),
    ...htmlSaveFields,
  ],
  "extract-links": [
    text("Link Selector", "selector", "a (default), .nav-link, a[href*='product']", undefined, "a"),
    toggle("Convert to absolute URLs", "absoluteUrls"),
  ],
  "wait-for-element": [
    text(ELEMENT_SELECTOR, "selector", ".loading-complete, #content"),
    num(TIMEOUT, "timeout", "30"),
    toggle("Wait for element to be visible (not just present)", "visible"),
  ],
  "wait-for-text": [
    text("Text to Wait For *", "text", "Loading complete, Welcome"),
    text(SEARCH_WITHIN, "selector", WHOLE_PAGE),
    num(TIMEOUT, "timeout", "30"),
  ],
  "wait-for-page-load": [num(TIMEOUT, "timeout", "30")],
  sleep: [num("Duration (seconds) *", "duration", "2")],
  "element-exists": [text(ELEMENT_SELECTOR, "selector", ".error-message, #success")],
  "element-visible": [text(ELEMENT_SELECTOR, "selector", ".modal, #popup")],
  "text-contains": [
    text("Text to Search For *", "text", "Success, Error, Product not found"),
    text(SEARCH_WITHIN, "selector", WHOLE_PAGE),
    toggle("Case sensitive search", "caseSensitive"),
  ],
  "set-proxy": [
    select("Proxy Type", "proxyType", "none", [
      ["none", "No Proxy"],
      ["http", "HTTP"],
      ["https", "HTTPS"],
      ["socks4", "SOCKS4"],
      ["socks5", "SOCKS5"],
    ]),
    onlyWhen(proxyActive, text("Proxy Host *", "proxyHost", "127.0.0.1 or proxy.example.com")),
    onlyWhen(proxyActive, num("Proxy Port *", "proxyPort", "8080", { min: 1, max: 65535 })),
    onlyWhen(
      proxyActive,
      custom(() => (
        <p className="border px-3 py-2 text-[12px]" style={{ color: "#f1c21b", backgroundColor: "#f1c21b1a", borderColor: "#f1c21b4d" }}>
          <strong>Note:</strong> Only proxies with IP whitelisting are supported. Username/password authentication is not
          available in this version.
        </p>
      )),
    ),
  ],
  "set-window-size": [num("Window Width (pixels) *", "width", "1920"), num("Window Height (pixels) *", "height", "1080")],
  "take-screenshot": [
    text("Filename (optional)", "filename", "screenshot.png"),
    folder("Save Folder (optional)", "saveFolder", "Select folder to save screenshots", "Select folder to save screenshots", "Error selecting folder:", {
      browseText: "Browse",
    }),
    toggle("Full page screenshot", "fullPage"),
  ],
  "structured-export": [
    text("Output File Name", "fileName", "exported-data.csv"),
    select(
      "File Mode",
      "fileMode",
      "create",
      [
        ["create", "Create (overwrite if exists)"],
        ["append", "Append (create if not exists)"],
      ],
      (c) =>
        c.fileMode === "append"
          ? "Data will be appended to existing file or create new if file doesn't exist"
          : "File will be created or overwritten if it already exists",
    ),
    folder("Save Location", "saveLocation", "Choose folder...", "Select folder to save CSV file", FOLDER_FAILURE, {
      help: (c) => (c.saveLocation ? "File will be saved to selected folder" : "Leave empty to use default downloads folder"),
      clearable: true,
    }),
    text("Row Selector *", "rowSelector", "tr, .item, .product-card", "CSS selector for each row/item to extract"),
    toggle("Include column headers", "includeHeaders"),
    custom((s) => (
      <ColumnEditor
        columns={Array.isArray(s.config.columns) ? (s.config.columns as Record<string, unknown>[]) : []}
        onChange={(columns) => s.set("columns", columns)}
        expanded={s.expandedColumns}
        setExpanded={s.setExpandedColumns}
      />
    )),
  ],
  "inject-javascript": [custom((s) => <ScriptFields s={s} />)],

  // Kinds no longer offered, still configurable on stored canvases.
  "url-input": [
    text("Target URL *", "url", "https://example.com"),
    select("HTTP Method", "method", "GET", [
      ["GET", "GET"],
      ["POST", "POST"],
    ]),
    custom((s) => (
      <TextAreaField
        label="Custom Headers (JSON format)"
        rows={3}
        value={s.config.headers === undefined ? "" : JSON.stringify(s.config.headers, null, 2)}
        placeholder={'{\n  "User-Agent": "Mozilla/5.0",\n  "Accept": "text/html"\n}'}
        onChange={(v) => {
          if (v.trim() === "") return s.set("headers", {});
          try {
            s.set("headers", JSON.parse(v));
          } catch {
            // An edit that is not JSON is dropped.
          }
        }}
      />
    )),
  ],
  "file-input": [
    text("File Path *", "filePath", "/path/to/file.html"),
    select("File Encoding", "encoding", "utf-8", [
      ["utf-8", "UTF-8"],
      ["ascii", "ASCII"],
      ["latin1", "Latin-1"],
    ]),
  ],
  "css-selector": [
    text("CSS Selector *", "selector", ".product-title, #main-content h1", "Examples: .class-name, #id, div > p, [data-attribute]"),
    toggle("Select multiple elements", "multiple"),
  ],
  "xpath-selector": [
    text("XPath Expression *", "selector", "//div[@class='product-title']//text()", "Examples: //div[@class='title'], //a/@href, //text()"),
    toggle("Select multiple elements", "multiple"),
  ],
  "data-extractor": [
    text(ELEMENT_SELECTOR, "selector", ".title, h1, [data-product-name]", ELEMENT_HELP),
    select("Extract Type", "extractType", "text", [
      ["text", "Text Content"],
      ["html", "HTML Content"],
      ["attribute", "Attribute Value"],
      ["link", "Link URL"],
    ]),
    onlyWhen((c) => extractTypeOf(c) === "attribute", text("Attribute Name *", "attributeName", "href, src, data-id, etc.")),
    toggle(MULTIPLE, "multiple"),
    toggle("Clean extracted text (remove extra whitespace)", "cleanText"),
    ...htmlSaveFields.map((spec) => onlyWhen((c) => extractTypeOf(c) === "html", spec)),
  ],
  "attribute-extractor": [
    text(ELEMENT_SELECTOR, "selector", "a, img, .product-link", ELEMENT_HELP),
    text("Attribute Name *", "attributeName", "href, src, data-id, class, etc."),
    toggle(MULTIPLE, "multiple"),
  ],
  "json-output": [
    text("Output File Name", "fileName", "scraped-data.json"),
    select("JSON Format", "format", "json", [
      ["json", "Pretty JSON"],
      ["jsonl", "JSON Lines"],
    ]),
  ],
  "csv-output": [
    text("Output File Name", "fileName", "scraped-data.csv"),
    select("CSV Delimiter", "delimiter", ",", [
      [",", "Comma (,)"],
      [";", "Semicolon (;)"],
      ["\\t", "Tab"],
      ["|", "Pipe (|)"],
    ]),
    toggle("Include column headers", "includeHeaders"),
  ],
};

const UNKNOWN_KIND: FieldSpec[] = [note(NOTHING_TO_CONFIGURE)];

export function ConfigurationForm({ kind, s }: { kind: string; s: FormState }) {
  const specs = Object.prototype.hasOwnProperty.call(FORMS, kind) ? FORMS[kind] : UNKNOWN_KIND;
  return <>{renderFields(specs, s)}</>;
}

function ScriptFields({ s }: { s: FormState }) {
  const c = s.config;
  const code = c.jsCode === undefined || c.jsCode === null ? "" : String(c.jsCode);
  const timeout = typeof c.timeout === "number" && c.timeout !== 0 ? c.timeout : 10;
  return (
    <>
      <div className="flex flex-col gap-1.5">
        <button
          type="button"
          className="flex items-center gap-1.5 text-left text-[13px] font-semibold text-[#f4f4f4]"
          onClick={() => s.setCodeOpen(!s.codeOpen)}
        >
          {s.codeOpen ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
          <Code className="size-4" />
          JavaScript Code *
          {!s.codeOpen && code !== "" && (
            <code className="ml-2 truncate bg-[#393939] px-1.5 text-[11px] font-normal">{code.split("\n")[0]}</code>
          )}
        </button>
        {s.codeOpen && (
          <TextAreaField
            label=""
            rows={10}
            mono
            value={c.jsCode}
            placeholder={
              "// Your JavaScript code here\nconsole.log('Hello from injected script!');\ndocument.querySelector('.button').click();"
            }
            help="Executes in the browser context. Access DOM, modify elements, trigger events, etc."
            onChange={(v) => s.set("jsCode", v)}
          />
        )}
      </div>
      <SwitchField label="Wait for completion" checked={c.waitForCompletion !== false} onChange={(v) => s.set("waitForCompletion", v)} />
      <NumberField
        label={TIMEOUT}
        value={timeout}
        placeholder="10"
        min={1}
        max={300}
        onChange={(v) => s.set("timeout", v === undefined || v === 0 ? 10 : v)}
      />
    </>
  );
}
