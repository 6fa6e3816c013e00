import type { LucideIcon } from "lucide-react";
import { Download, FileCode, FileText, Globe, ListFilter, Pickaxe, Settings, Workflow } from "lucide-react";
import { blockIconUrl, iconImageRules } from "../blocks/icons";
import { sheetOnce } from "../lib/style-sheet";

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

// A card's icon is an image, not a mask: a zoom step draws every card's icon again.
const addImageRules = sheetOnce(iconImageRules);

// Palette kinds draw their icon file; legacy kinds a fixed icon; anything else the settings icon.
export function CardIcon({ kind }: { kind: string }) {
  if (blockIconUrl(kind)) {
    addImageRules();
    return <span aria-hidden="true" data-card-icon={kind} className="inline-block size-3.5 shrink-0" />;
  }
  const Icon = Object.prototype.hasOwnProperty.call(LEGACY_ICONS, kind) ? LEGACY_ICONS[kind] : Settings;
  return <Icon className="size-3.5 shrink-0 text-white" />;
}
