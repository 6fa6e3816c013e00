import type { CanvasConnection, Point } from "../blocks/types";
import { EDGE_COLORS, edgePath, edgeTone, edgeWidths, type EdgeTone } from "./edgePath";

export interface EdgeGeometry {
  from: Point;
  to: Point;
}

export interface PendingLine {
  from: Point;
  fromSide: string;
  to: Point;
}

interface EdgeLayerProps {
  connections: readonly CanvasConnection[];
  geometry: ReadonlyMap<string, EdgeGeometry>;
  backEdges: ReadonlySet<string>;
  hoveredId: string | null;
  onHover: (id: string | null) => void;
  onEdgeClick: (id: string, at: Point) => void;
  zoom: number;
  pending: PendingLine | null;
}

const GLOWS: { id: string; tone: EdgeTone; deviation: number }[] = [
  { id: "glow-hover", tone: "hover", deviation: 2 },
  { id: "glow-amber", tone: "amber", deviation: 1.5 },
  { id: "glow-green", tone: "green", deviation: 1.5 },
  { id: "glow-red", tone: "red", deviation: 1.5 },
  { id: "glow-blue", tone: "blue", deviation: 1.5 },
];

const ARROWS: { id: string; tone: EdgeTone; w: number; h: number }[] = [
  { id: "arrowhead-hover", tone: "hover", w: 9, h: 7 },
  { id: "arrowhead-amber", tone: "amber", w: 8, h: 6 },
  { id: "arrowhead-green", tone: "green", w: 8, h: 6 },
  { id: "arrowhead-red", tone: "red", w: 8, h: 6 },
  { id: "arrowhead", tone: "blue", w: 8, h: 6 },
  { id: "arrowhead-dashed", tone: "blue", w: 8, h: 6 },
];

const glowOf = (tone: EdgeTone) => GLOWS.find((g) => g.tone === tone)!.id;
const arrowOf = (tone: EdgeTone) => ARROWS.find((a) => a.tone === tone)!.id;

function Defs() {
  return (
    <defs>
      {GLOWS.map((g) => (
        <filter key={g.id} id={g.id} x="-30%" y="-30%" width="160%" height="160%">
          <feGaussianBlur in="SourceGraphic" stdDeviation={g.deviation} result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      ))}
      {ARROWS.map((a) => (
        <marker
          key={a.id}
          id={a.id}
          viewBox="0 0 10 10"
          refX="9"
          refY="5"
          markerWidth={a.w}
          markerHeight={a.h}
          markerUnits="strokeWidth"
          orient="auto-start-reverse"
        >
          <path d="M 0 0 L 10 5 L 0 10 z" fill={EDGE_COLORS[a.tone]} />
        </marker>
      ))}
      <style>{"@keyframes edge-flow { from { stroke-dashoffset: 24; } to { stroke-dashoffset: 0; } }"}</style>
    </defs>
  );
}

export function EdgeLayer(props: EdgeLayerProps) {
  const { zoom } = props;
  return (
    <svg
      className="pointer-events-none absolute top-0 left-0 overflow-hidden"
      style={{ width: "100%", height: "100%", minWidth: 10000, minHeight: 10000 }}
    >
      <Defs />
      {props.connections.map((c) => {
        const g = props.geometry.get(c.id);
        if (!g) return null;
        const hovered = props.hoveredId === c.id;
        const back = props.backEdges.has(c.id);
        const tone = edgeTone(hovered, back, c.fromConnectorId);
        const color = EDGE_COLORS[tone];
        const w = edgeWidths(zoom, hovered);
        const d = edgePath(g.from, g.to, c.fromConnectorId, c.toConnectorId);
        const dash = back ? { strokeDasharray: "8 4", animation: "edge-flow 0.7s linear infinite" } : {};
        const handlers = {
          onMouseEnter: () => props.onHover(c.id),
          onMouseLeave: () => props.onHover(null),
          onMouseDown: (e: React.MouseEvent) => e.stopPropagation(),
          onClick: (e: React.MouseEvent) => {
            e.stopPropagation();
            props.onEdgeClick(c.id, { x: e.clientX, y: e.clientY });
          },
        };
        return (
          <g key={c.id} data-connection-id={c.id} data-back-edge={back || undefined}>
            <path
              d={d}
              fill="none"
              stroke={color}
              strokeWidth={w.halo}
              opacity={hovered ? 0.3 : back ? 0.18 : 0.12}
              filter={`url(#${glowOf(tone)})`}
              style={{ pointerEvents: "none", ...dash }}
            />
            <path
              data-canvas-item
              d={d}
              fill="none"
              stroke="transparent"
              strokeWidth={w.hit}
              style={{ pointerEvents: "stroke", cursor: "pointer" }}
              {...handlers}
            />
            <path
              data-canvas-item
              data-edge-line
              d={d}
              fill="none"
              stroke={color}
              strokeWidth={w.line}
              markerEnd={`url(#${arrowOf(tone)})`}
              filter={`url(#${glowOf(tone)})`}
              style={{ pointerEvents: "stroke", transition: "stroke 0.2s, stroke-width 0.2s", ...dash }}
              {...handlers}
            />
          </g>
        );
      })}
      {props.pending && (
        <g style={{ pointerEvents: "none" }}>
          <path
            d={edgePath(props.pending.from, props.pending.to, props.pending.fromSide, "left")}
            fill="none"
            stroke="#4589ff"
            strokeWidth={Math.max(2, 3 / zoom)}
            opacity={0.1}
            filter="url(#glow-blue)"
          />
          <path
            data-pending-line
            d={edgePath(props.pending.from, props.pending.to, props.pending.fromSide, "left")}
            fill="none"
            stroke="#4589ff"
            strokeWidth={Math.max(1, 1.5 / zoom)}
            strokeDasharray="6,4"
            markerEnd="url(#arrowhead-dashed)"
            filter="url(#glow-blue)"
          />
        </g>
      )}
    </svg>
  );
}
