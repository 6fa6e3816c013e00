import { useCallback, useEffect, useRef, useState } from "react";
import type { LucideIcon } from "lucide-react";
import {
  CircleCheck,
  Clock,
  Download,
  Globe,
  GripVertical,
  MousePointerClick,
  Pickaxe,
  Settings,
} from "lucide-react";
import { BlockIcon } from "./BlockIcon";
import { paletteGroups, type GroupIconName } from "./registry";
import { nextPaletteWidth, PALETTE_START_WIDTH } from "./paletteWidth";

const GROUP_ICONS: Record<GroupIconName, LucideIcon> = {
  globe: Globe,
  "mouse-pointer-click": MousePointerClick,
  pickaxe: Pickaxe,
  clock: Clock,
  "circle-check": CircleCheck,
  settings: Settings,
  download: Download,
};

interface BlockPaletteProps {
  onAddBlock: (kind: string) => void;
}

export function BlockPalette({ onAddBlock }: BlockPaletteProps) {
  const [width, setWidth] = useState(PALETTE_START_WIDTH);
  const [resizing, setResizing] = useState(false);
  const [gripShown, setGripShown] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);

  // Document listeners live only while resizing.
  useEffect(() => {
    if (!resizing) return;
    const onMove = (e: MouseEvent) => {
      const left = panelRef.current?.getBoundingClientRect().left ?? 0;
      setWidth((w) => nextPaletteWidth(e.clientX, left, w));
    };
    const onUp = () => setResizing(false);
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
  }, [resizing]);

  const startResize = useCallback((e: React.MouseEvent) => {
    e.preventDefault();
    setResizing(true);
  }, []);

  return (
    <div
      ref={panelRef}
      data-testid="block-palette"
      className="relative flex h-full shrink-0 flex-col"
      style={{ width, backgroundColor: "#262626", borderRight: "1px solid #393939" }}
    >
      <div className="scrollbar-none h-full overflow-y-auto overflow-x-hidden p-3">
        <h2 className="mb-3 text-sm font-semibold text-[#f4f4f4]">Block Palette</h2>
        {paletteGroups.map((group) => {
          const GroupIcon = GROUP_ICONS[group.icon];
          return (
            <div key={group.title} className="mb-4">
              <div className="mb-1.5 flex items-center gap-1.5 text-[11px] font-semibold tracking-wider text-[#c6c6c6]">
                <GroupIcon className="size-3.5" />
                <span>{group.title.toUpperCase()}</span>
              </div>
              <div className="flex flex-col gap-1">
                {group.blocks.map((block) => (
                  <button
                    key={block.id}
                    type="button"
                    data-kind={block.id}
                    onClick={() => onAddBlock(block.id)}
                    className="flex w-full items-start gap-2 border border-transparent px-2 py-1.5 text-left hover:border-[#525252] hover:bg-[#393939]"
                  >
                    <BlockIcon blockType={block.id} className="mt-0.5 size-4 text-white" />
                    <span className="min-w-0">
                      <span className="block truncate text-[13px] text-[#f4f4f4]">{block.title}</span>
                      <span className="block truncate text-[11px] text-[#8d8d8d]">{block.description}</span>
                    </span>
                  </button>
                ))}
              </div>
            </div>
          );
        })}
      </div>
      <div
        className="absolute top-0 right-0 h-full w-1 cursor-col-resize"
        onMouseDown={startResize}
        onMouseEnter={() => setGripShown(true)}
        onMouseLeave={() => setGripShown(false)}
      >
        {gripShown && (
          <GripVertical className="pointer-events-none absolute top-1/2 left-1/2 size-4 -translate-x-1/2 -translate-y-1/2 text-[#c6c6c6]" />
        )}
      </div>
    </div>
  );
}
