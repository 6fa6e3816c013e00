import { blockIconUrl } from "./icons";

interface BlockIconProps {
  blockType: string;
  className?: string;
}

// The icon file is used as a mask over the current text colour, so the icon takes that colour.
export function BlockIcon({ blockType, className }: BlockIconProps) {
  const url = blockIconUrl(blockType);
  if (!url) return null;
  const mask = `url("${url}") no-repeat center / contain`;
  return (
    <span
      aria-hidden="true"
      className={`inline-block shrink-0 ${className ?? ""}`}
      style={{ backgroundColor: "currentColor", mask, WebkitMask: mask }}
    />
  );
}
