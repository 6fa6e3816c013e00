import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Trash2 } from "lucide-react";
import type { Point } from "../blocks/types";
import type { Size } from "./frameView";
import { placeMenu } from "./menuPlacement";

interface ConnectionMenuProps {
  position: Point;
  onDelete: () => void;
  onClose: () => void;
  // The canvas frame's document: a press there is outside too.
  frameDocument?: Document | null;
}

// Centred on the click point, 8 px above it, and inside the window wherever the point is; a
// press anywhere outside closes it.
export function ConnectionMenu({ position, onDelete, onClose, frameDocument }: ConnectionMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  // Measured before the first paint, which then shows the menu where it fits.
  const [size, setSize] = useState<Size | null>(null);
  useLayoutEffect(() => {
    if (ref.current) setSize({ width: ref.current.offsetWidth, height: ref.current.offsetHeight });
  }, []);
  const at = size && placeMenu(position, size, { width: window.innerWidth, height: window.innerHeight });
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const docs = frameDocument ? [document, frameDocument] : [document];
    for (const d of docs) d.addEventListener("mousedown", onDown);
    return () => {
      for (const d of docs) d.removeEventListener("mousedown", onDown);
    };
  }, [onClose, frameDocument]);
  return (
    <div
      ref={ref}
      className="fixed z-50"
      style={at ? { left: at.left, top: at.top } : { left: 0, top: 0, visibility: "hidden" }}
    >
      <button
        type="button"
        data-testid="delete-connection"
        className="flex items-center gap-1.5 px-3 py-1.5 text-[13px] hover:bg-[#393939]"
        style={{ color: "#fa4d56", backgroundColor: "#262626", border: "1px solid #525252" }}
        onClick={onDelete}
      >
        <Trash2 className="size-3.5" />
        Delete Connection
      </button>
    </div>
  );
}
