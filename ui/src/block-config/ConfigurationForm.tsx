import { ChevronDown, ChevronRight, Code } from "lucide-react";
import type { BlockConfig } from "../blocks/types";
import { ColumnEditor } from "./ColumnEditor";
import { FolderField, Note, NumberField, SelectField, SwitchField, TextAreaField, TextField } from "./fields";

export interface FormState {
  config: BlockConfig;
  set: (key: string, value: unknown) => void;
  urlLines: string;
  setUrlLines: (text: string) => void;
  textLines: string;
  setTextLines: (text: string) => void;
  pick: (key: string, title: string, failureText: string) => void;
  expandedColumns: Set<number>;
  setExpandedColumns: (next: Set<number>) => void;
  codeOpen: boolean;
  setCodeOpen: (open: boolean) => void;
}

const NO_CONFIG = "This command doesn't require any configuration.";
const NOTHING_TO_CONFIGURE = "No specific configuration options available for this block type.";
const FOLDER_FAILURE = "Failed to open folder dialog:";
const SELECTOR_HELP = "CSS selector or XPath to identify the element";
const ELEMENT_HELP = "CSS selector to identify the elements";

// Switches that read as on when absent.
const ON_WHEN_ABSENT = new Set(["clearFirst", "innerHtml", "absoluteUrls", "visible", "waitForCompletion", "includeHeaders"]);

export function ConfigurationForm({ kind, s }: { kind: string; s: FormState }) {
  const c = s.config;
  const on = (key: string) => (ON_WHEN_ABSENT.has(key) ? c[key] !== false : c[key] === true);
  const text = (label: string, key: string, placeholder?: string, help?: string) => (
    <TextField label={label} value={c[key]} placeholder={placeholder} help={help} onChange={(v) => s.set(key, v)} />
  );
  const num = (label: string, key: string, placeholder?: string) => (
    <NumberField label={label} value={c[key]} placeholder={placeholder} onChange={(v) => s.set(key, v)} />
  );
  const toggle = (label: string, key: string) => <SwitchField label={label} checked={on(key)} onChange={(v) => s.set(key, v)} />;

  switch (kind) {
    case "navigate":
      return (
        <>
          {text("Target URL *", "url", "https://example.com/page")}
          <TextAreaField
            label="Multiple URLs (one per line)"
            rows={4}
            value={s.urlLines}
            placeholder={"https://example.com/page-1\nhttps://example.com/page-2"}
            help="If provided, the scraper will loop over these URLs sequentially."
            onChange={s.setUrlLines}
          />
        </>
      );
    case "go-back":
    case "go-forward":
    case "refresh":
      return <Note>{NO_CONFIG}</Note>;
    case "click":
      return (
        <>
          {text("Element Selector *", "selector", ".button, #submit, [data-testid='login']", SELECTOR_HELP)}
          {num("Timeout (seconds)", "timeout", "30")}
        </>
      );
    case "type-text":
      return (
        <>
          {text("Input Element Selector *", "selector", "input[name='username'], #email")}
          {text("Text to Type *", "text", "Hello World")}
          <TextAreaField
            label="Multiple Texts (one per line)"
            rows={4}
            value={s.textLines}
            placeholder={"Search term 1\nSearch term 2"}
            help="If provided, the scraper will loop over these texts sequentially."
            onChange={s.setTextLines}
          />
          {toggle("Clear existing text first", "clearFirst")}
        </>
      );
    case "select-option":
      return (
        <>
          {text("Select Element Selector *", "selector", "select[name='country'], #dropdown")}
          {text("Option Value", "optionValue", "US")}
          {text("Option Text (alternative to value)", "optionText", "United States")}
        </>
      );
    case "scroll":
      return (
        <>
          <SelectField
            label="Scroll Direction"
            value={c.direction}
            fallback="down"
            options={[
              ["up", "Up"],
              ["down", "Down"],
              ["left", "Left"],
              ["right", "Right"],
            ]}
            onChange={(v) => s.set("direction", v)}
          />
          {num("Scroll Amount (pixels)", "amount", "500")}
          {text("Target Element (optional)", "selector", "Leave empty to scroll the page")}
        </>
      );
    case "extract-text":
      return (
        <>
          {text("Element Selector *", "selector", ".title, h1, [data-product-name]")}
          {toggle("Extract from multiple elements", "multiple")}
          {text("Attribute Name (optional)", "attribute", "Leave empty for text content, or enter: href, src, data-id")}
        </>
      );
    case "extract-html":
      return (
        <>
          {text("Element Selector *", "selector", ".content, article, .product-details")}
          {toggle("Extract from multiple elements", "multiple")}
          {toggle("Inner HTML (unchecked for outer HTML)", "innerHtml")}
          <HtmlSaveFields s={s} />
        </>
      );
    case "extract-links":
      return (
        <>
          <TextField
            label="Link Selector"
            value={c.selector === undefined || c.selector === null || c.selector === "" ? "a" : c.selector}
            placeholder="a (default), .nav-link, a[href*='product']"
            onChange={(v) => s.set("selector", v)}
          />
          {toggle("Convert to absolute URLs", "absoluteUrls")}
        </>
      );
    case "wait-for-element":
      return (
        <>
          {text("Element Selector *", "selector", ".loading-complete, #content")}
          {num("Timeout (seconds)", "timeout", "30")}
          {toggle("Wait for element to be visible (not just present)", "visible")}
        </>
      );
    case "wait-for-text":
      return (
        <>
          {text("Text to Wait For *", "text", "Loading complete, Welcome")}
          {text("Search Within Element (optional)", "selector", "Leave empty to search entire page")}
          {num("Timeout (seconds)", "timeout", "30")}
        </>
      );
    case "wait-for-page-load":
      return num("Timeout (seconds)", "timeout", "30");
    case "sleep":
      return num("Duration (seconds) *", "duration", "2");
    case "element-exists":
      return text("Element Selector *", "selector", ".error-message, #success");
    case "element-visible":
      return text("Element Selector *", "selector", ".modal, #popup");
    case "text-contains":
      return (
        <>
          {text("Text to Search For *", "text", "Success, Error, Product not found")}
          {text("Search Within Element (optional)", "selector", "Leave empty to search entire page")}
          {toggle("Case sensitive search", "caseSensitive")}
        </>
      );
    case "set-proxy":
      return <ProxyFields s={s} />;
    case "set-window-size":
      return (
        <>
          {num("Window Width (pixels) *", "width", "1920")}
          {num("Window Height (pixels) *", "height", "1080")}
        </>
      );
    case "take-screenshot":
      return (
        <>
          {text("Filename (optional)", "filename", "screenshot.png")}
          <FolderField
            label="Save Folder (optional)"
            value={c.saveFolder}
            placeholder="Select folder to save screenshots"
            browseText="Browse"
            onPick={() => s.pick("saveFolder", "Select folder to save screenshots", "Error selecting folder:")}
          />
          {toggle("Full page screenshot", "fullPage")}
        </>
      );
    case "structured-export":
      return <StructuredExportFields s={s} />;
    case "inject-javascript":
      return <ScriptFields s={s} />;
    default:
      return legacyForm(kind);
  }

  // A plain function, not a component: fields keep their focus across edits.
  function legacyForm(legacy: string) {
    const st = s;
    const cfg = st.config;
    switch (legacy) {
      case "url-input":
        return (
          <>
            {text("Target URL *", "url", "https://example.com")}
            <SelectField
              label="HTTP Method"
              value={cfg.method}
              fallback="GET"
              options={[
                ["GET", "GET"],
                ["POST", "POST"],
              ]}
              onChange={(v) => st.set("method", v)}
            />
            <TextAreaField
              label="Custom Headers (JSON format)"
              rows={3}
              value={cfg.headers === undefined ? "" : JSON.stringify(cfg.headers, null, 2)}
              placeholder={'{\n  "User-Agent": "Mozilla/5.0",\n  "Accept": "text/html"\n}'}
              onChange={(v) => {
                if (v.trim() === "") return st.set("headers", {});
                try {
                  st.set("headers", JSON.parse(v));
                } catch {
                  // An edit that is not JSON is dropped.
                }
              }}
            />
          </>
        );
      case "file-input":
        return (
          <>
            {text("File Path *", "filePath", "/path/to/file.html")}
            <SelectField
              label="File Encoding"
              value={cfg.encoding}
              fallback="utf-8"
              options={[
                ["utf-8", "UTF-8"],
                ["ascii", "ASCII"],
                ["latin1", "Latin-1"],
              ]}
              onChange={(v) => st.set("encoding", v)}
            />
          </>
        );
      case "css-selector":
        return (
          <>
            {text("CSS Selector *", "selector", ".product-title, #main-content h1", "Examples: .class-name, #id, div > p, [data-attribute]")}
            {toggle("Select multiple elements", "multiple")}
          </>
        );
      case "xpath-selector":
        return (
          <>
            {text("XPath Expression *", "selector", "//div[@class='product-title']//text()", "Examples: //div[@class='title'], //a/@href, //text()")}
            {toggle("Select multiple elements", "multiple")}
          </>
        );
      case "data-extractor": {
        const extractType = cfg.extractType ? String(cfg.extractType) : "text";
        return (
          <>
            {text("Element Selector *", "selector", ".title, h1, [data-product-name]", ELEMENT_HELP)}
            <SelectField
              label="Extract Type"
              value={cfg.extractType}
              fallback="text"
              options={[
                ["text", "Text Content"],
                ["html", "HTML Content"],
                ["attribute", "Attribute Value"],
                ["link", "Link URL"],
              ]}
              onChange={(v) => st.set("extractType", v)}
            />
            {extractType === "attribute" && text("Attribute Name *", "attributeName", "href, src, data-id, etc.")}
            {toggle("Extract from multiple elements", "multiple")}
            {toggle("Clean extracted text (remove extra whitespace)", "cleanText")}
            {extractType === "html" && <HtmlSaveFields s={st} />}
          </>
        );
      }
      case "attribute-extractor":
        return (
          <>
            {text("Element Selector *", "selector", "a, img, .product-link", ELEMENT_HELP)}
            {text("Attribute Name *", "attributeName", "href, src, data-id, class, etc.")}
            {toggle("Extract from multiple elements", "multiple")}
          </>
        );
      case "json-output":
        return (
          <>
            {text("Output File Name", "fileName", "scraped-data.json")}
            <SelectField
              label="JSON Format"
              value={cfg.format}
              fallback="json"
              options={[
                ["json", "Pretty JSON"],
                ["jsonl", "JSON Lines"],
              ]}
              onChange={(v) => st.set("format", v)}
            />
          </>
        );
      case "csv-output":
        return (
          <>
            {text("Output File Name", "fileName", "scraped-data.csv")}
            <SelectField
              label="CSV Delimiter"
              value={cfg.delimiter}
              fallback=","
              options={[
                [",", "Comma (,)"],
                [";", "Semicolon (;)"],
                ["\\t", "Tab"],
                ["|", "Pipe (|)"],
              ]}
              onChange={(v) => st.set("delimiter", v)}
            />
            {toggle("Include column headers", "includeHeaders")}
          </>
        );
      default:
        return <Note>{NOTHING_TO_CONFIGURE}</Note>;
    }
  }
}

function HtmlSaveFields({ s }: { s: FormState }) {
  return (
    <>
      <FolderField
        label="Save Folder (Optional)"
        value={s.config.saveFolder}
        placeholder="Choose folder to save HTML files..."
        help="If specified, HTML content will be saved to files in this folder. Leave empty to only return data."
        onPick={() => s.pick("saveFolder", "Select folder to save HTML files", FOLDER_FAILURE)}
        onClear={() => s.set("saveFolder", "")}
      />
      <TextField
        label="Filename (Optional)"
        value={s.config.filename}
        placeholder="extracted-html"
        help="Base filename for saved HTML files. Extension will be added automatically."
        onChange={(v) => s.set("filename", v)}
      />
    </>
  );
}

function ProxyFields({ s }: { s: FormState }) {
  const c = s.config;
  const active = Boolean(c.proxyType) && c.proxyType !== "none";
  return (
    <>
      <SelectField
        label="Proxy Type"
        value={c.proxyType}
        fallback="none"
        options={[
          ["none", "No Proxy"],
          ["http", "HTTP"],
          ["https", "HTTPS"],
          ["socks4", "SOCKS4"],
          ["socks5", "SOCKS5"],
        ]}
        onChange={(v) => s.set("proxyType", v)}
      />
      {active && (
        <>
          <TextField
            label="Proxy Host *"
            value={c.proxyHost}
            placeholder="127.0.0.1 or proxy.example.com"
            onChange={(v) => s.set("proxyHost", v)}
          />
          <NumberField
            label="Proxy Port *"
            value={c.proxyPort}
            placeholder="8080"
            min={1}
            max={65535}
            onChange={(v) => s.set("proxyPort", v)}
          />
          <p className="border px-3 py-2 text-[12px]" style={{ color: "#f1c21b", backgroundColor: "#f1c21b1a", borderColor: "#f1c21b4d" }}>
            <strong>Note:</strong> Only proxies with IP whitelisting are supported. Username/password authentication is not
            available in this version.
          </p>
        </>
      )}
    </>
  );
}

function StructuredExportFields({ s }: { s: FormState }) {
  const c = s.config;
  const on = (key: string) => c[key] !== false;
  return (
    <>
      <TextField label="Output File Name" value={c.fileName} placeholder="exported-data.csv" onChange={(v) => s.set("fileName", v)} />
      <SelectField
        label="File Mode"
        value={c.fileMode}
        fallback="create"
        options={[
          ["create", "Create (overwrite if exists)"],
          ["append", "Append (create if not exists)"],
        ]}
        help={
          c.fileMode === "append"
            ? "Data will be appended to existing file or create new if file doesn't exist"
            : "File will be created or overwritten if it already exists"
        }
        onChange={(v) => s.set("fileMode", v)}
      />
      <FolderField
        label="Save Location"
        value={c.saveLocation}
        placeholder="Choose folder..."
        help={c.saveLocation ? "File will be saved to selected folder" : "Leave empty to use default downloads folder"}
        onPick={() => s.pick("saveLocation", "Select folder to save CSV file", FOLDER_FAILURE)}
        onClear={() => s.set("saveLocation", "")}
      />
      <TextField
        label="Row Selector *"
        value={c.rowSelector}
        placeholder="tr, .item, .product-card"
        help="CSS selector for each row/item to extract"
        onChange={(v) => s.set("rowSelector", v)}
      />
      <SwitchField label="Include column headers" checked={on("includeHeaders")} onChange={(v) => s.set("includeHeaders", v)} />
      <ColumnEditor
        columns={Array.isArray(c.columns) ? (c.columns as Record<string, unknown>[]) : []}
        onChange={(columns) => s.set("columns", columns)}
        expanded={s.expandedColumns}
        setExpanded={s.setExpandedColumns}
      />
    </>
  );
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
        label="Timeout (seconds)"
        value={timeout}
        placeholder="10"
        min={1}
        max={300}
        onChange={(v) => s.set("timeout", v === undefined || v === 0 ? 10 : v)}
      />
    </>
  );
}
