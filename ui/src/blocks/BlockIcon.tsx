import { sheetOnce } from "../lib/style-sheet";
import { blockIconUrl, iconMaskRules } from "./icons";

interface BlockIconProps {
  blockType: string;
  className?: string;
}

// The icon file is used as a mask over the current text colour, so the icon takes that colour.
// The masks are rules of one style sheet, one per file: every icon of a kind then shares one
// mask image, where a mask in each element's own style leaves an image behind in the web view
// for every icon ever drawn.
const addMaskRules = sheetOnce(iconMaskRules);

export function BlockIcon({ blockType, className }: BlockIconProps) {
  const url = blockIconUrl(blockType);
  if (!url) return null;
  addMaskRules();
  return (
    <span
      aria-hidden="true"
      data-block-icon={blockType}
      className={`inline-block shrink-0 ${className ?? ""}`}
      style={{ backgroundColor: "currentColor" }}
    />
  );
}
