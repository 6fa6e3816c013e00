import { useEffect, useRef } from "react";
import { Trash2 } from "lucide-react";
import type { Point } from "../blocks/types";

interface ConnectionMenuProps {
  position: Point;
  onDelete: () => void;
  onClose: () => void;
  // The canvas frame's document: a press there is outside too.
  frameDocument?: Document | null;
}

// Centred on the click point, 8 px above it; a press anywhere outside closes it.
export function ConnectionMenu({ position, onDelete, onClose, frameDocument }: ConnectionMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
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
      style={{ left: position.x, top: position.y - 8, transform: "translate(-50%, -100%)" }}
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
