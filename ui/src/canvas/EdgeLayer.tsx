import { memo, useRef } from "react";
import "./edges.css";
import type { CanvasConnection, Point } from "../blocks/types";
import { curveBounds, EDGE_COLORS, edgeCurve, edgePath, edgeTone, edgeWidths, type EdgeTone } from "./edgePath";

export interface EdgeGeometry {
  from: Point;
  to: Point;
}

export interface PendingLine {
  from: Point;
  fromSide: string;
  to: Point;
}

type Hover = (id: string | null) => void;
type EdgeClick = (id: string, at: Point) => void;

interface EdgeLayerProps {
  connections: readonly CanvasConnection[];
  geometry: ReadonlyMap<string, EdgeGeometry>;
  backEdges: ReadonlySet<string>;
  hoveredId: string | null;
  onHover: Hover;
  onEdgeClick: EdgeClick;
  zoom: number;
  pending: PendingLine | null;
}

const ARROWS: { id: string; tone: EdgeTone; w: number; h: number }[] = [
  { id: "arrowhead-hover", tone: "hover", w: 9, h: 7 },
  { id: "arrowhead-amber", tone: "amber", w: 8, h: 6 },
  { id: "arrowhead-green", tone: "green", w: 8, h: 6 },
  { id: "arrowhead-red", tone: "red", w: 8, h: 6 },
  { id: "arrowhead", tone: "blue", w: 8, h: 6 },
  { id: "arrowhead-dashed", tone: "blue", w: 8, h: 6 },
];

const arrowOf = (tone: EdgeTone) => ARROWS.find((a) => a.tone === tone)!.id;

// How far, in screen pixels, the glow reaches past the halo on either side.
const GLOW_SPREAD = 2;

// The widths are custom properties of the edge layer alone (on the whole drawing layer they
// would restyle every card too); they change once a run of zoom steps rests, as restyling
// every edge on each step would double its cost. The glow is a wider translucent stroke, not a blur filter: filters cost a buffer
// per edge and vanish on straight edges.
export function edgeWidthVariables(zoom: number): Record<string, string> {
  const normal = edgeWidths(zoom, false);
  const hovered = edgeWidths(zoom, true);
  return {
    "--edge-glow": `${normal.halo + (2 * GLOW_SPREAD) / zoom}px`,
    "--edge-hit": `${normal.hit}px`,
    "--edge-line": `${normal.line}px`,
    "--edge-line-hover": `${hovered.line}px`,
  };
}

function Markers() {
  return (
    <defs>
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
    </defs>
  );
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface EdgeProps {
  id: string;
  d: string;
  // A back edge is drawn in an SVG of its own around it: its flowing dashes then repaint that
  // box alone, not the whole layer.
  box?: Box;
  // The edge's colour when not hovered.
  tone: EdgeTone;
  back: boolean;
  hovered: boolean;
  onHover: Hover;
  onEdgeClick: EdgeClick;
}

const Edge = memo(function Edge({ id, d, box, tone, back, hovered, onHover, onEdgeClick }: EdgeProps) {
  // Colour and width ease only on edges the pointer has touched, so a zoom step starts no
  // transition on the others.
  const touched = useRef(false);
  if (hovered) touched.current = true;
  const color = EDGE_COLORS[hovered ? "hover" : tone];
  const flow = back ? "edge-flow" : undefined;
  const handlers = {
    onMouseEnter: () => onHover(id),
    onMouseLeave: () => onHover(null),
    onMouseDown: (e: React.MouseEvent) => e.stopPropagation(),
    onClick: (e: React.MouseEvent) => {
      e.stopPropagation();
      onEdgeClick(id, { x: e.clientX, y: e.clientY });
    },
  };
  const paths = (
    <g data-connection-id={id} data-back-edge={back || undefined}>
      <path
        className={flow}
        d={d}
        fill="none"
        stroke={color}
        strokeLinecap="round"
        strokeOpacity={hovered ? 0.3 : back ? 0.18 : 0.12}
        style={{ pointerEvents: "none", strokeWidth: "var(--edge-glow)" }}
      />
      <path
        data-canvas-item
        d={d}
        fill="none"
        stroke="transparent"
        visibility="hidden"
        style={{ pointerEvents: "stroke", cursor: "pointer", strokeWidth: "var(--edge-hit)" }}
        {...handlers}
      />
      {/* WebKit keeps drawing the marker a path named when first drawn, whatever it names
          later: a line names one marker all its life, and another tone makes a new line. */}
      <path
        key={tone}
        data-canvas-item
        data-edge-line
        className={flow}
        d={d}
        fill="none"
        stroke={color}
        markerEnd={`url(#${arrowOf(tone)})`}
        style={{
          pointerEvents: "stroke",
          strokeWidth: hovered ? "var(--edge-line-hover)" : "var(--edge-line)",
          transition: touched.current ? "stroke 0.2s, stroke-width 0.2s" : undefined,
        }}
        {...handlers}
      />
      {/* The hovered arrowhead covers the line's own, which it holds whole, so the line keeps
          its easing into the hover colour. */}
      {hovered && (
        <path
          data-hover-arrowhead
          d={d}
          fill="none"
          stroke="none"
          markerEnd={`url(#${arrowOf("hover")})`}
          style={{ pointerEvents: "none", strokeWidth: "var(--edge-line-hover)" }}
        />
      )}
    </g>
  );
  if (!box) return paths;
  return (
    <svg
      className="pointer-events-none absolute overflow-visible"
      style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
      viewBox={`${box.left} ${box.top} ${box.width} ${box.height}`}
    >
      {paths}
    </svg>
  );
});

type EdgesProps = Omit<EdgeLayerProps, 'pending'>;

// Room around a back edge's curve for its glow, hit stroke and arrowhead, in layer units.
const boxMargin = (zoom: number) => 40 / zoom + 10;

function boxAround(from: Point, to: Point, fromSide: string, toSide: string, zoom: number): Box {
  const b = curveBounds(edgeCurve(from, to, fromSide, toSide));
  const m = boxMargin(zoom);
  return { left: b.left - m, top: b.top - m, width: b.right - b.left + 2 * m, height: b.bottom - b.top + 2 * m };
}

// Plain edges share the layer's SVG; back edges (`back`) each get their own.
const Edges = memo(function Edges({ back: wantBack, ...props }: EdgesProps & { back: boolean }) {
  return (
    <>
      {props.connections.map((c) => {
        const g = props.geometry.get(c.id);
        if (!g) return null;
        const back = props.backEdges.has(c.id);
        if (back !== wantBack) return null;
        const hovered = props.hoveredId === c.id;
        return (
          <Edge
            key={c.id}
            id={c.id}
            d={edgePath(g.from, g.to, c.fromConnectorId, c.toConnectorId)}
            box={back ? boxAround(g.from, g.to, c.fromConnectorId, c.toConnectorId, props.zoom) : undefined}
            tone={edgeTone(false, back, c.fromConnectorId)}
            back={back}
            hovered={hovered}
            onHover={props.onHover}
            onEdgeClick={props.onEdgeClick}
          />
        );
      })}
    </>
  );
});

// Edges reach past the layer's origin (blocks left of or above it), so nothing is clipped.
export const EdgeLayer = memo(function EdgeLayer({ pending, ...edges }: EdgeLayerProps) {
  return (
    <div data-edge-layer className="pointer-events-none absolute top-0 left-0 h-full w-full" style={edgeWidthVariables(edges.zoom)}>
      <svg
        className="pointer-events-none absolute top-0 left-0 overflow-visible"
        style={{ width: "100%", height: "100%", minWidth: 10000, minHeight: 10000 }}
      >
        <Markers />
        <Edges {...edges} back={false} />
        {pending && (
          <g style={{ pointerEvents: "none" }}>
            <path
              d={edgePath(pending.from, pending.to, pending.fromSide, "left")}
              fill="none"
              stroke="#4589ff"
              strokeLinecap="round"
              strokeOpacity={0.1}
              style={{ strokeWidth: "var(--edge-glow)" }}
            />
            <path
              data-pending-line
              d={edgePath(pending.from, pending.to, pending.fromSide, "left")}
              fill="none"
              stroke="#4589ff"
              strokeDasharray="6,4"
              markerEnd="url(#arrowhead-dashed)"
              style={{ strokeWidth: "var(--edge-line)" }}
            />
          </g>
        )}
      </svg>
      <Edges {...edges} back />
    </div>
  );
});
