import type { LucideIcon } from "lucide-react";
import { Download, FileCode, FileText, Globe, ListFilter, Pickaxe, Settings, Workflow } from "lucide-react";
import { BlockIcon } from "../blocks/BlockIcon";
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

// Palette kinds draw their icon file; legacy kinds a fixed icon; anything else the settings icon.
export function CardIcon({ kind }: { kind: string }) {
  if (blockIconUrl(kind)) return <BlockIcon blockType={kind} className="size-3.5 text-white" />;
  const Icon = Object.prototype.hasOwnProperty.call(LEGACY_ICONS, kind) ? LEGACY_ICONS[kind] : Settings;
  return <Icon className="size-3.5 shrink-0 text-white" />;
}
