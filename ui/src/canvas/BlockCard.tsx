import { memo, useRef, useState } from "react";
import { RefreshCw, Settings, Trash2 } from "lucide-react";
import { blockKindOf } from "../blocks/kinds";
import { blockClassColors, blockConnectors } from "../blocks/registry";
import type { CanvasBlock, Point } from "../blocks/types";
import { CardIcon } from "./cardIcon";
import { Connector } from "./Connector";
import { shownText } from "../lib/shown-text";
import { isBlockConfigured } from "./isBlockConfigured";

export type RunStatus = "idle" | "running" | "success" | "error";

// The block as the canvas holds it, and how the card shows and reports it.
export interface BlockCardProps extends CanvasBlock {
  runStatus: RunStatus;
  iterationCount: number;
  isLoopBlock: boolean;
  onDrag: (blockId: string, position: Point) => void;
  // The zoom, asked when the pointer moves, so a zoom step need not redraw every card.
  dragScale?: () => number;
  onConnectorClick: (blockId: string, connectorId: string) => void;
  onConfigClick: (blockId: string) => void;
  onDelete: (blockId: string) => void;
  isConnecting: boolean;
  activeConnector?: { blockId: string; connectorId: string } | null;
  blockRef: (el: HTMLDivElement | null) => void;
}

const RINGS: Record<Exclude<RunStatus, "idle">, string> = {
  running: "0 0 0 2px #42be65, 0 0 12px 2px #42be6540",
  success: "0 0 0 2px #42be65",
  error: "0 0 0 2px #fa4d56, 0 0 10px 2px #fa4d5630",
};

const STATUS_DOTS: Record<Exclude<RunStatus, "idle">, { color: string; title: string; pulse: boolean }> = {
  running: { color: "#42be65", title: "Running", pulse: true },
  success: { color: "#42be65", title: "Completed", pulse: false },
  error: { color: "#fa4d56", title: "Failed", pulse: false },
};

function classColor(type: string): string {
  return (blockClassColors as Record<string, string>)[type] ?? blockClassColors.process;
}

function BlockCardView(props: BlockCardProps) {
  const { id, type, title, description, position, config, runStatus, iterationCount, isLoopBlock } = props;
  const [dragging, setDragging] = useState(false);
  const [hovered, setHovered] = useState(false);
  const origin = useRef({ px: 0, py: 0, bx: 0, by: 0 });
  const kind = blockKindOf(id);
  const color = classColor(type);
  const configured = isBlockConfigured(kind, config ?? {});
  const ring = runStatus !== "idle" ? RINGS[runStatus] : isLoopBlock ? "0 0 0 1px #f1c21b40" : "none";
  const dot = runStatus !== "idle" ? STATUS_DOTS[runStatus] : undefined;
  const loopTitle = iterationCount > 1 ? `Loop — ${iterationCount} iterations` : "Part of a loop";

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if ((e.target as Element).closest("[data-no-drag]")) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    origin.current = { px: e.clientX, py: e.clientY, bx: position.x, by: position.y };
    setDragging(true);
    e.stopPropagation();
  };
  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    const scale = props.dragScale?.() || 1;
    const o = origin.current;
    props.onDrag(id, { x: o.bx + (e.clientX - o.px) / scale, y: o.by + (e.clientY - o.py) / scale });
  };
  const endDrag = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    setDragging(false);
  };

  return (
    <div
      ref={props.blockRef}
      data-canvas-item
      data-block-id={id}
      className="absolute top-0 left-0 cursor-grab select-none"
      style={{
        width: 176,
        transform: `translate(${position.x}px, ${position.y}px)`,
        backgroundColor: "#1e1e1e",
        border: `1px solid ${runStatus === "idle" && !configured ? "#f1c21b99" : "#3d3d3d"}`,
        boxShadow: ring,
        zIndex: dragging ? 50 : undefined,
        filter: dragging ? "brightness(1.1)" : undefined,
        transition: dragging ? "none" : "box-shadow 300ms, border-color 300ms, filter 300ms",
        willChange: dragging ? "transform" : undefined,
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
    >
      <div style={{ height: 2, backgroundColor: color }} />
      <div className="px-2.5 pt-1.5 pb-2">
        <div className="flex items-center gap-1.5">
          <span className="size-2 shrink-0" style={{ backgroundColor: color }} />
          <span className="text-[9px] leading-none font-semibold tracking-[0.12em]" style={{ color }}>
            {type.toUpperCase()}
          </span>
          <span className="ml-auto flex items-center gap-1">
            {dot && (
              <span
                data-status={runStatus}
                title={dot.title}
                className={`size-2 rounded-full ${dot.pulse ? "animate-pulse" : ""}`}
                style={{ backgroundColor: dot.color }}
              />
            )}
            {isLoopBlock && (
              <span title={loopTitle} className="flex items-center gap-0.5 text-[9px]" style={{ color: "#f1c21b" }}>
                <RefreshCw className={`size-2.5 ${runStatus === "running" ? "animate-spin" : ""}`} />
                {iterationCount > 1 && <span>×{iterationCount}</span>}
              </span>
            )}
          </span>
        </div>
        <div className="mt-1.5 flex min-w-0 items-center gap-1.5">
          <CardIcon kind={kind} />
          <span className="truncate text-[13px] font-semibold" style={{ color: "#f4f4f4" }}>
            {shownText(title)}
          </span>
        </div>
        <div className="mt-0.5 truncate text-[11px]" style={{ color: "#8d8d8d" }}>
          {shownText(description)}
        </div>
      </div>
      {hovered && (
        <div className="absolute top-1 right-1 flex gap-1" data-no-drag>
          <button
            type="button"
            title="Delete block"
            aria-label="Delete block"
            className="flex size-5 items-center justify-center hover:bg-[#393939]"
            style={{ color: "#fa4d56", backgroundColor: "#2d2d2d" }}
            onClick={(e) => {
              e.stopPropagation();
              props.onDelete(id);
            }}
          >
            <Trash2 className="size-3" />
          </button>
          <button
            type="button"
            aria-label="Configure block"
            className="flex size-5 items-center justify-center bg-[#2d2d2d] text-[#a8a8a8] hover:bg-[#393939] hover:text-[#f4f4f4]"
            onClick={(e) => {
              e.stopPropagation();
              props.onConfigClick(id);
            }}
          >
            <Settings className="size-3" />
          </button>
        </div>
      )}
      {blockConnectors(kind, type).map((connectorId) => (
        <Connector
          key={connectorId}
          blockId={id}
          connectorId={connectorId}
          isStart={props.activeConnector?.blockId === id && props.activeConnector.connectorId === connectorId}
          isConnecting={props.isConnecting && props.activeConnector?.blockId !== id}
          cardHovered={hovered}
          onClick={props.onConnectorClick}
        />
      ))}
    </div>
  );
}

export const BlockCard = memo(BlockCardView);
