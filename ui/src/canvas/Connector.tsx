import { useState } from "react";

const TOOLTIPS: Record<string, string> = {
  left: "Input — connect from previous block",
  right: "Output — connect to next block",
  true: "True path",
  false: "False path",
  top: "Connector",
  bottom: "Connector",
};

// Centre of each connector on the card's outer edge.
const PLACEMENT: Record<string, React.CSSProperties> = {
  left: { left: 0, top: "50%" },
  right: { left: "100%", top: "50%" },
  true: { left: "100%", top: "25%" },
  false: { left: "100%", top: "75%" },
  top: { left: "50%", top: 0 },
  bottom: { left: "50%", top: "100%" },
};

interface ConnectorProps {
  blockId: string;
  connectorId: string;
  isStart: boolean;
  isConnecting: boolean;
  cardHovered: boolean;
  onClick: (blockId: string, connectorId: string) => void;
}

function colours(connectorId: string, isStart: boolean, isConnecting: boolean, hovered: boolean) {
  if (isStart) return { border: "#4589ff", dot: "#4589ff", ring: "0 0 0 3px #4589ff4d" };
  if (isConnecting) return { border: hovered ? "#24a148" : "#42be65", dot: "#42be65" };
  if (connectorId === "true") return { border: hovered ? "#24a148" : "#42be65", dot: "#42be65" };
  if (connectorId === "false") return { border: hovered ? "#da1e28" : "#fa4d56", dot: "#fa4d56" };
  return hovered ? { border: "#4589ff", dot: "#4589ff" } : { border: "#525252", dot: "#525252" };
}

export function Connector({ blockId, connectorId, isStart, isConnecting, cardHovered, onClick }: ConnectorProps) {
  const [hovered, setHovered] = useState(false);
  const c = colours(connectorId, isStart, isConnecting, hovered);
  const branch = connectorId === "true" || connectorId === "false";
  return (
    <div
      data-no-drag
      data-connector={connectorId}
      title={TOOLTIPS[connectorId] ?? "Connector"}
      className="absolute z-10 flex size-3 cursor-crosshair items-center justify-center"
      style={{
        ...PLACEMENT[connectorId],
        transform: `translate(-50%, -50%) scale(${hovered ? 1.25 : 1})`,
        transition: "transform 150ms",
        backgroundColor: "#1e1e1e",
        border: `1px solid ${c.border}`,
        boxShadow: c.ring,
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={(e) => {
        e.stopPropagation();
        e.preventDefault();
        onClick(blockId, connectorId);
      }}
    >
      <div className="size-1.5" style={{ backgroundColor: c.dot }} />
      {branch && cardHovered && (
        <span
          className="pointer-events-none absolute top-full mt-1 px-1 text-[9px] leading-tight"
          style={{ color: "#c6c6c6", backgroundColor: "#2d2d2d", border: "1px solid #525252" }}
        >
          {connectorId.toUpperCase()}
        </span>
      )}
    </div>
  );
}
