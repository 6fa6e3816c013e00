import type { LucideIcon } from "lucide-react";
import { Download, FileCode, FileText, Globe, ListFilter, Pickaxe, Settings, Workflow } from "lucide-react";
import { blockIconUrl } from "../blocks/icons";

const LEGACY_ICONS: Record<string, LucideIcon> = {
  "url-input": Globe,
  "file-input": FileText,
  "css-selector": ListFilter,
  "xpath-selector": FileCode,
  "data-extractor": Pickaxe,
  "attribute-extractor": Workflow,
  "json-output": Download,
  "csv-output": Download,
};

// The palette's icon files as markup.
const ICON_MARKUP = import.meta.glob<string>("../../public/blocks/*.svg", { query: "?raw", import: "default", eager: true });

// A card's icon is its file drawn white as a background image, one style rule per kind. An
// icon masked over the text colour looks the same but costs the web view a layer of its own
// on every card each time the canvas is drawn, which every zoom step does.
let rulesAdded = false;
function addIconRules() {
  if (rulesAdded) return;
  rulesAdded = true;
  const rules = Object.entries(ICON_MARKUP).map(([path, markup]) => {
    const file = path.slice(path.lastIndexOf("/"));
    const white = markup.replace("<svg ", '<svg color="#ffffff" ');
    return `[data-card-icon="${file}"] { background: url("data:image/svg+xml,${encodeURIComponent(white)}") no-repeat center / contain; }`;
  });
  const sheet = document.createElement("style");
  sheet.textContent = rules.join("\n");
  document.head.append(sheet);
}

// Palette kinds draw their icon file; legacy kinds a fixed icon; anything else the settings icon.
export function CardIcon({ kind }: { kind: string }) {
  const url = blockIconUrl(kind);
  if (url) {
    addIconRules();
    return <span aria-hidden="true" data-card-icon={url.slice(url.lastIndexOf("/"))} className="inline-block size-3.5 shrink-0" />;
  }
  const Icon = Object.prototype.hasOwnProperty.call(LEGACY_ICONS, kind) ? LEGACY_ICONS[kind] : Settings;
  return <Icon className="size-3.5 shrink-0 text-white" />;
}
