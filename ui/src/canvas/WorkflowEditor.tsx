import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Info } from "lucide-react";
import { BlockPalette } from "../blocks/BlockPalette";
import { blockKindOf } from "../blocks/kinds";
import { defaultBlockConfig, registryEntry } from "../blocks/registry";
import type { BlockConfig, CanvasBlock, CanvasConnection, Point } from "../blocks/types";
import type { PickFolder } from "../block-config/BlockConfigDialog";
import { compileWorkflow } from "../compiler/compileWorkflow";
import type { CompiledCommand } from "../compiler/types";
import { BlockCard, type RunStatus } from "./BlockCard";
import { ConnectionMenu } from "./ConnectionMenu";
import { connectionExists, judgeSecondClick, newConnection, type ConnectorRef } from "./connecting";
import { anchorInLayer, getConnectorPosition, type CardSize } from "./connectorPosition";
import { EdgeLayer, type EdgeGeometry } from "./EdgeLayer";
import { prepareFrameDocument } from "./frameDocument";
import { frameStage, type FrameStage } from "./frameStage";
import { frameToPage } from "./frameView";
import { loopMarks } from "./loops";
import { PreviewWindow } from "./PreviewWindow";
import type { CanvasDetails } from "./rows";
import { LiveZoomToolbar } from "./Toolbar";
import { useCanvasPersistence, type SaveProjectCanvas } from "./useCanvasPersistence";
import { zoomReadout } from "./zoomReadout";
import { newBlockPosition, screenToLayer, zoomBy, ZOOM_STEP, type View } from "./view";
import { lazyComponent } from "../lib/lazy";

const BlockConfigDialog = lazyComponent(() =>
  import("../block-config/BlockConfigDialog").then((m) => m.BlockConfigDialog),
);

export interface WorkflowEditorProps {
  activeProject: { id: string } | null | undefined;
  projectDetails: CanvasDetails | null | undefined;
  saveProjectCanvas: SaveProjectCanvas;
  loadAvailableCommands: () => Promise<Record<string, unknown>>;
  pickFolder: PickFolder;
  // Run control plugs in here; without it Run is a placeholder.
  onRun?: (blocks: CanvasBlock[], connections: CanvasConnection[]) => void;
  // A function gets the editor's Run, bound to the canvas as it stands when pressed.
  runControls?: React.ReactNode | ((run: () => void) => React.ReactNode);
  // Drawn between toolbar and canvas; a function sees the canvas as it stands.
  statusStrip?: React.ReactNode | ((blocks: CanvasBlock[], connections: CanvasConnection[]) => React.ReactNode);
  blockRunStatuses?: Record<string, Exclude<RunStatus, "idle">>;
  blockIterations?: Record<string, number>;
}

interface Connecting {
  start: ConnectorRef;
  end: Point;
}

const START_VIEW: View = { zoom: 1, pan: { x: 0, y: 0 } };
const ZOOM_REST_MS = 150;
// A loaded canvas is drawn this many cards per frame, so a large one never holds the window
// for long while it opens; edges follow as their cards are measured.
const CARDS_PER_FRAME = 100;

function isTextEntry(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

const keyInit = (e: KeyboardEvent): KeyboardEventInit => ({
  key: e.key,
  code: e.code,
  location: e.location,
  repeat: e.repeat,
  isComposing: e.isComposing,
  ctrlKey: e.ctrlKey,
  shiftKey: e.shiftKey,
  altKey: e.altKey,
  metaKey: e.metaKey,
});

interface ClientPoint {
  clientX: number;
  clientY: number;
  target: EventTarget | null;
}

export function WorkflowEditor(props: WorkflowEditorProps) {
  const { blocks, setBlocks, connections, setConnections, canvasProjectId, saveError, saveNow } = useCanvasPersistence({
    activeProject: props.activeProject,
    projectDetails: props.projectDetails,
    saveProjectCanvas: props.saveProjectCanvas,
  });
  const [view, setView] = useState<View>(START_VIEW);
  // The zoom the toolbar shows: it follows each step, while `view` waits for the steps to rest.
  const [shownZoom] = useState(() => zoomReadout(START_VIEW.zoom));
  const [connecting, setConnecting] = useState<Connecting | null>(null);
  const [hoveredEdge, setHoveredEdge] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ connectionId: string; position: Point } | null>(null);
  const [configBlockId, setConfigBlockId] = useState<string | null>(null);
  const [configOpen, setConfigOpen] = useState(false);
  const [panOrigin, setPanOrigin] = useState<Point | null>(null);
  const [preview, setPreview] = useState<CompiledCommand[] | null>(null);
  const [availableCommands, setAvailableCommands] = useState<string[]>([]);
  const [cardSizes, setCardSizes] = useState<ReadonlyMap<string, CardSize>>(new Map());

  const canvasRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);
  // The frame's body, once its document is written; the layer is drawn into it.
  const [frameBody, setFrameBody] = useState<HTMLElement | null>(null);
  const stage = useRef<FrameStage | null>(null);
  const cardEls = useRef(new Map<string, HTMLDivElement>());
  const refCallbacks = useRef(new Map<string, (el: HTMLDivElement | null) => void>());
  const latest = useRef({ blocks, connections, connecting });
  latest.current = { blocks, connections, connecting };
  // The view as shown: a pan scrolls the frame directly and reaches `view` when it ends.
  const liveView = useRef(view);

  const zoomRest = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Moves the layer and the toolbar's readout at once, ahead of the editor's own redraw. A
  // drag in progress (`pan`) only scrolls the frame; `rest` also re-centres the layer.
  const moveLayer = useCallback((v: View, how: "pan" | "step" | "rest" = "step") => {
    liveView.current = v;
    if (how === "rest") stage.current?.settle(v);
    else if (how === "step") stage.current?.step(v);
    else stage.current?.show(v, true);
    shownZoom.set(v.zoom);
  }, [shownZoom]);
  const showView = useCallback((v: View) => {
    if (zoomRest.current !== null) clearTimeout(zoomRest.current);
    zoomRest.current = null;
    moveLayer(v, "rest");
    setView(v);
  }, [moveLayer]);

  // The frame's document is written once the frame is in the page; the layer then goes in. A
  // reload of the frame gives it a new, empty document, which is written in turn, and the
  // layer moves there.
  useLayoutEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    let prepared: ReturnType<typeof prepareFrameDocument> = null;
    const prepare = () => {
      if (prepared && prepared.body.isConnected && prepared.body.ownerDocument === frame.contentDocument) return;
      prepared?.stop();
      prepared = prepareFrameDocument(frame);
      setFrameBody(prepared?.body ?? null);
    };
    prepare();
    frame.addEventListener("load", prepare);
    return () => {
      frame.removeEventListener("load", prepare);
      prepared?.stop();
    };
  }, []);
  useLayoutEffect(() => {
    const win = frameBody?.ownerDocument.defaultView;
    if (!win || !contentRef.current || !layerRef.current) return;
    const s = frameStage(win, contentRef.current, layerRef.current, (pan) => {
      const v = { ...liveView.current, pan };
      liveView.current = v;
      setView(v);
    });
    stage.current = s;
    s.settle(liveView.current);
    return () => {
      s.dispose();
      stage.current = null;
    };
  }, [frameBody]);

  // A point of a pointer event in the page's coordinates, whether the event came from the
  // frame or from the page.
  const pagePoint = useCallback((e: ClientPoint): Point => {
    const at = { x: e.clientX, y: e.clientY };
    const frame = frameRef.current;
    const inFrame = frame !== null && frame.contentDocument !== null && (e.target as Node | null)?.ownerDocument === frame.contentDocument;
    return inFrame ? frameToPage(at, frame.getBoundingClientRect()) : at;
  }, []);
  // The canvas area's top left in the viewport a card is drawn in.
  const areaOrigin = useCallback((card: HTMLElement) => {
    const area = canvasRef.current?.getBoundingClientRect();
    if (!area) return null;
    if (card.ownerDocument === document || !frameRef.current) return area;
    const frame = frameRef.current.getBoundingClientRect();
    return { left: area.left - frame.left, top: area.top - frame.top };
  }, []);
  useEffect(
    () => () => {
      if (zoomRest.current !== null) clearTimeout(zoomRest.current);
    },
    [],
  );

  // Card sizes come from the layout as it settles, never from reads that force it. The observer
  // belongs to the window the cards are drawn in, the frame's, and a new frame document gets a
  // new one.
  const sizeObserver = useRef<{ win: Window; observer: ResizeObserver } | null>(null);
  const observeSizes = useCallback((win: Window) => {
    if (sizeObserver.current?.win === win) return sizeObserver.current.observer;
    sizeObserver.current?.observer.disconnect();
    const Observer = (win as typeof window).ResizeObserver ?? ResizeObserver;
    const observer = new Observer((entries) =>
      setCardSizes((sizes) => {
        let next: Map<string, CardSize> | null = null;
        for (const entry of entries) {
          const el = entry.target as HTMLElement;
          const id = el.dataset.blockId;
          if (!id) continue;
          const box = entry.borderBoxSize?.[0];
          const size = box ? { width: box.inlineSize, height: box.blockSize } : { width: el.offsetWidth, height: el.offsetHeight };
          const old = sizes.get(id);
          if (old && old.width === size.width && old.height === size.height) continue;
          next ??= new Map(sizes);
          next.set(id, size);
        }
        return next ?? sizes;
      }),
    );
    sizeObserver.current = { win, observer };
    return observer;
  }, []);
  useEffect(() => () => sizeObserver.current?.observer.disconnect(), []);

  const cardRef = useCallback(
    (id: string) => {
      let cb = refCallbacks.current.get(id);
      if (!cb) {
        // A card that leaves the page (another project shown) is let go of, so neither the
        // map nor the observer keeps its nodes and the canvas state they hold alive.
        cb = (el) => {
          const previous = cardEls.current.get(id);
          if (previous && previous !== el) sizeObserver.current?.observer.unobserve(previous);
          if (el) {
            cardEls.current.set(id, el);
            observeSizes(el.ownerDocument.defaultView ?? window).observe(el);
          } else {
            cardEls.current.delete(id);
          }
        };
        refCallbacks.current.set(id, cb);
      }
      return cb;
    },
    [observeSizes],
  );

  const dropRefs = useCallback((ids?: string[]) => {
    for (const id of ids ?? [...cardEls.current.keys()]) {
      const el = cardEls.current.get(id);
      if (el) sizeObserver.current?.observer.unobserve(el);
      cardEls.current.delete(id);
      refCallbacks.current.delete(id);
    }
    if (!ids) refCallbacks.current.clear();
  }, []);

  // Sizes and ref callbacks of another project's cards are let go of once it is no longer
  // shown, so switching between projects does not add to them.
  useEffect(() => {
    const ids = new Set(latest.current.blocks.map((b) => b.id));
    for (const id of [...refCallbacks.current.keys()]) if (!ids.has(id) && !cardEls.current.has(id)) refCallbacks.current.delete(id);
    setCardSizes((sizes) => {
      const kept = [...sizes].filter(([id]) => ids.has(id));
      return kept.length === sizes.size ? sizes : new Map(kept);
    });
  }, [canvasProjectId]);

  const anchorOf = useCallback(
    (blockId: string, connectorId: string, v: View = liveView.current) =>
      getConnectorPosition(areaOrigin, cardEls.current.get(blockId), blockId, connectorId, v),
    [areaOrigin],
  );

  useEffect(() => {
    props
      .loadAvailableCommands()
      .then((catalogue) => setAvailableCommands(Object.keys(catalogue ?? {})))
      .catch((error) => {
        console.error("Error loading available commands:", error);
        setAvailableCommands([]);
      });
    // Asked once, when the editor is first shown.
  }, []);

  const [drawn, setDrawn] = useState({ project: canvasProjectId, count: Infinity });
  if (drawn.project !== canvasProjectId) {
    setDrawn({ project: canvasProjectId, count: blocks.length > CARDS_PER_FRAME ? CARDS_PER_FRAME : Infinity });
  }
  useEffect(() => {
    if (drawn.count === Infinity) return;
    const frame = requestAnimationFrame(() =>
      setDrawn((d) => ({ ...d, count: d.count + CARDS_PER_FRAME >= blocks.length ? Infinity : d.count + CARDS_PER_FRAME })),
    );
    return () => cancelAnimationFrame(frame);
  }, [drawn, blocks.length]);
  const drawnBlocks = drawn.count === Infinity ? blocks : blocks.slice(0, drawn.count);

  const { backEdges, loopBlocks } = useMemo(() => loopMarks(blocks, connections), [blocks, connections]);

  // Anchors follow the blocks' positions and their cards' sizes; an edge waits for both its
  // cards to be drawn, and a pan changes none of them.
  const positions = useMemo(() => new Map(blocks.map((b) => [b.id, b.position])), [blocks]);
  const anchorAt = useCallback(
    (blockId: string, connectorId: string) => {
      const position = positions.get(blockId);
      const size = cardSizes.get(blockId);
      return position && size ? anchorInLayer(position, size, connectorId, view.zoom) : undefined;
    },
    [positions, cardSizes, view.zoom],
  );
  const geometry = useMemo(() => {
    const next = new Map<string, EdgeGeometry>();
    for (const c of connections) {
      const from = anchorAt(c.fromBlockId, c.fromConnectorId);
      const to = from && anchorAt(c.toBlockId, c.toConnectorId);
      if (from && to) next.set(c.id, { from, to });
    }
    return next;
  }, [connections, anchorAt]);
  const pendingFrom = connecting ? anchorAt(connecting.start.blockId, connecting.start.connectorId) : undefined;

  // Block moves: the latest request wins, applied at most once per animation frame.
  const moveRequest = useRef<{ id: string; position: Point } | null>(null);
  const moveFrame = useRef<number | null>(null);
  const moveBlock = useCallback(
    (id: string, position: Point) => {
      moveRequest.current = { id, position };
      if (moveFrame.current !== null) return;
      moveFrame.current = requestAnimationFrame(() => {
        moveFrame.current = null;
        const m = moveRequest.current;
        moveRequest.current = null;
        if (m) setBlocks((bs) => bs.map((b) => (b.id === m.id ? { ...b, position: m.position } : b)));
      });
    },
    [setBlocks],
  );
  useEffect(
    () => () => {
      if (moveFrame.current !== null) cancelAnimationFrame(moveFrame.current);
    },
    [],
  );

  const addBlock = useCallback(
    (kind: string) => {
      const entry = registryEntry(kind);
      if (!entry) return;
      const canvas = canvasRef.current;
      if (!canvas) {
        console.error("addBlock: Canvas wrapper ref not found");
        return;
      }
      const position = newBlockPosition(liveView.current, canvas.clientWidth, canvas.clientHeight);
      const block: CanvasBlock = {
        id: `${kind}-${Date.now()}`,
        type: entry.type,
        title: entry.title,
        description: entry.description,
        position,
        config: defaultBlockConfig(kind),
      };
      setBlocks((bs) => [...bs, block]);
    },
    [setBlocks],
  );

  const deleteBlock = useCallback(
    (id: string) => {
      setBlocks((bs) => bs.filter((b) => b.id !== id));
      setConnections((cs) => cs.filter((c) => c.fromBlockId !== id && c.toBlockId !== id));
      dropRefs([id]);
    },
    [setBlocks, setConnections, dropRefs],
  );

  const openBlockConfig = useCallback((id: string) => {
    setConfigBlockId(id);
    setConfigOpen(true);
  }, []);

  const applyBlockConfig = useCallback(
    (id: string, config: BlockConfig) => setBlocks((bs) => bs.map((b) => (b.id === id ? { ...b, config } : b))),
    [setBlocks],
  );

  const handleConnectorClick = useCallback(
    (blockId: string, connectorId: string) => {
      const current = latest.current.connecting;
      const clicked = { blockId, connectorId };
      if (!current) {
        requestAnimationFrame(() => {
          const at = anchorOf(blockId, connectorId);
          if (!at) {
            console.error("Failed to get start position for connection.");
            return;
          }
          setConnecting({ start: clicked, end: at });
        });
        return;
      }
      const judged = judgeSecondClick(current.start, clicked);
      if (judged === "cancel") {
        setConnecting(null);
        return;
      }
      if (judged === "refuse-self") {
        console.warn("Cannot connect a block to itself.");
        return;
      }
      if (!anchorOf(blockId, connectorId)) {
        console.error("Failed to get end position for connection.");
        setConnecting(null);
        return;
      }
      if (connectionExists(current.start, clicked, latest.current.connections)) {
        console.warn("⚠️ Connection already exists.");
        setConnecting(null);
        return;
      }
      setConnections((cs) => [...cs, newConnection(current.start, clicked, Date.now())]);
      setConnecting(null);
    },
    [anchorOf, setConnections],
  );

  const deleteConnection = useCallback(
    (id: string) => {
      setConnections((cs) => cs.filter((c) => c.id !== id));
      setMenu(null);
    },
    [setConnections],
  );

  // A run of zoom steps (wheel, buttons, keys) only scales the layer, a repaint of the canvas;
  // cards, edge anchors and edge widths are drawn again at the new zoom once the steps rest.
  const zoomAt = useCallback((step: number, point?: Point) => {
    const rect = point ? canvasRef.current?.getBoundingClientRect() : undefined;
    moveLayer(zoomBy(liveView.current, step, point, rect ? { left: rect.left, top: rect.top } : undefined));
    if (zoomRest.current !== null) clearTimeout(zoomRest.current);
    zoomRest.current = setTimeout(() => {
      zoomRest.current = null;
      moveLayer(liveView.current, "rest");
      setView(liveView.current);
    }, ZOOM_REST_MS);
  }, [moveLayer]);
  const resetView = useCallback(() => showView(START_VIEW), [showView]);
  const dragScale = useCallback(() => liveView.current.zoom, []);
  // Edges lie in the frame: the menu opens at the click point in the page.
  const openEdgeMenu = useCallback(
    (id: string, at: Point) => setMenu({ connectionId: id, position: frameToPage(at, frameRef.current?.getBoundingClientRect()) }),
    [],
  );

  const clearCanvas = useCallback(() => {
    setBlocks([]);
    setConnections([]);
    showView(START_VIEW);
    setConnecting(null);
    dropRefs();
  }, [setBlocks, setConnections, showView, dropRefs]);

  const previewCommands = useCallback(async () => {
    try {
      const { commands } = await compileWorkflow(latest.current.blocks, latest.current.connections);
      setPreview(commands);
    } catch (error) {
      console.error("Error generating commands preview:", error);
    }
  }, []);

  // The wheel zooms instead of scrolling, so its default must be suppressible. It turns over
  // the frame, or over the area itself when the page sends it there.
  useEffect(() => {
    const targets = [canvasRef.current, frameBody?.ownerDocument].filter((t) => t != null);
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      zoomAt(e.deltaY > 0 ? -ZOOM_STEP : ZOOM_STEP, pagePoint(e));
    };
    for (const t of targets) t.addEventListener("wheel", onWheel as EventListener, { passive: false });
    return () => {
      for (const t of targets) t.removeEventListener("wheel", onWheel as EventListener);
    };
  }, [zoomAt, pagePoint, frameBody]);

  // Keys pressed while the frame holds the focus reach the page's own shortcuts.
  useEffect(() => {
    const win = frameBody?.ownerDocument.defaultView;
    if (!win) return;
    const onKey = (e: KeyboardEvent) => {
      const copy = new KeyboardEvent(e.type, { ...keyInit(e), bubbles: true, cancelable: true });
      if (!document.dispatchEvent(copy)) e.preventDefault();
    };
    win.addEventListener("keydown", onKey);
    return () => win.removeEventListener("keydown", onKey);
  }, [frameBody]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isTextEntry(e.target) || isTextEntry(document.activeElement)) return;
      if (e.key === "Escape") {
        setMenu(null);
        return;
      }
      if (!(e.ctrlKey || e.metaKey)) return;
      if (e.key === "0") resetView();
      // On most layouts "+" is Shift+"=", and "_" the same key as "-": either form counts.
      else if (e.key === "+" || e.key === "=") zoomAt(ZOOM_STEP);
      else if (e.key === "-" || e.key === "_") zoomAt(-ZOOM_STEP);
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [zoomAt, resetView]);

  const onCanvasMouseDown = (e: React.MouseEvent) => {
    if ((e.target as Element).closest("[data-canvas-item]")) return;
    if (connecting) {
      setConnecting(null);
      return;
    }
    // Zoom steps not yet at rest come to rest now, so the pan starts from the frame's own place
    // for the view; React hears of them when the pan ends.
    if (zoomRest.current !== null) {
      clearTimeout(zoomRest.current);
      zoomRest.current = null;
      moveLayer(liveView.current, "rest");
    }
    const pan = liveView.current.pan;
    const at = pagePoint(e);
    setPanOrigin({ x: at.x - pan.x, y: at.y - pan.y });
  };
  // A pan only scrolls the frame; React hears of it when the pan ends.
  const onCanvasMouseMove = (e: React.MouseEvent) => {
    if (!panOrigin && !connecting) return;
    const at = pagePoint(e);
    if (panOrigin) moveLayer({ ...liveView.current, pan: { x: at.x - panOrigin.x, y: at.y - panOrigin.y } }, "pan");
    if (connecting && canvasRef.current) {
      const rect = canvasRef.current.getBoundingClientRect();
      const end = screenToLayer(view, rect, at.x, at.y);
      setConnecting((c) => (c ? { ...c, end } : c));
    }
  };
  const stopPanning = () => {
    if (!panOrigin) return;
    setPanOrigin(null);
    moveLayer(liveView.current, "rest");
    setView(liveView.current);
  };

  const configBlock = configBlockId ? blocks.find((b) => b.id === configBlockId) : undefined;
  const run = props.onRun ? () => props.onRun!(latest.current.blocks, latest.current.connections) : undefined;

  return (
    <div className="flex h-full min-h-0 w-full" data-testid="workflow-canvas">
      <BlockPalette onAddBlock={addBlock} />
      <div className="flex min-w-0 flex-1 flex-col">
        <LiveZoomToolbar
          readout={shownZoom}
          onRun={run}
          runControls={typeof props.runControls === "function" ? run && props.runControls(run) : props.runControls}
          onSave={saveNow}
          onPreview={() => void previewCommands()}
          onZoomIn={() => zoomAt(ZOOM_STEP)}
          onZoomOut={() => zoomAt(-ZOOM_STEP)}
          onResetZoom={resetView}
          onClear={clearCanvas}
          saveError={saveError}
        />
        {typeof props.statusStrip === "function" ? props.statusStrip(blocks, connections) : props.statusStrip}
        <div
          ref={canvasRef}
          data-testid="canvas-area"
          className="relative min-h-0 flex-1 overflow-hidden"
          style={{ cursor: panOrigin ? "grabbing" : "grab" }}
          onMouseDown={onCanvasMouseDown}
          onMouseMove={onCanvasMouseMove}
          onMouseUp={stopPanning}
          onMouseLeave={stopPanning}
        >
          {/* A pan scrolls this frame, which WebKit does by copying pixels; nothing may lie over
              it while it moves. */}
          <iframe ref={frameRef} data-testid="canvas-frame" title="Canvas" className="absolute inset-0 h-full w-full border-0" />
          {frameBody &&
            createPortal(
              <div
                ref={contentRef}
                className="canvas-grid relative"
                style={{ cursor: panOrigin ? "grabbing" : "grab" }}
              >
                <div ref={layerRef} className="absolute" style={{ width: "100vw", height: "100vh", transformOrigin: "0 0" }}>
                  <EdgeLayer
                    connections={connections}
                    geometry={geometry}
                    backEdges={backEdges}
                    hoveredId={hoveredEdge}
                    onHover={setHoveredEdge}
                    onEdgeClick={openEdgeMenu}
                    zoom={view.zoom}
                    pending={connecting && pendingFrom ? { from: pendingFrom, fromSide: connecting.start.connectorId, to: connecting.end } : null}
                  />
                  {drawnBlocks.map((b) => (
                    <BlockCard
                      key={b.id}
                      id={b.id}
                      type={b.type}
                      title={b.title}
                      description={b.description}
                      position={b.position}
                      config={b.config}
                      runStatus={props.blockRunStatuses?.[b.id] ?? "idle"}
                      iterationCount={props.blockIterations?.[b.id] ?? 0}
                      isLoopBlock={loopBlocks.has(b.id)}
                      onDrag={moveBlock}
                      dragScale={dragScale}
                      onConnectorClick={handleConnectorClick}
                      onConfigClick={openBlockConfig}
                      onDelete={deleteBlock}
                      isConnecting={connecting !== null}
                      activeConnector={connecting?.start ?? null}
                      blockRef={cardRef(b.id)}
                    />
                  ))}
                </div>
              </div>,
              frameBody,
            )}
          {blocks.length === 0 && (
            <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center text-center">
              <p className="text-lg font-semibold text-[#c6c6c6]">Canvas is Empty</p>
              <p className="text-sm text-[#8d8d8d]">Drag blocks from the palette or click "New" to start.</p>
            </div>
          )}
          {/* Hidden while a pan runs, as it lies over the frame. */}
          {connections.length > 0 && !panOrigin && (
            <div
              className="pointer-events-none absolute right-3 bottom-3 flex items-center gap-1.5 px-3 py-1.5 text-[12px]"
              style={{ color: "#78a9ff", backgroundColor: "#4589ff1a", border: "1px solid #4589ff33" }}
            >
              <Info className="size-3.5" />
              💡 Click on any connection line to delete it
            </div>
          )}
        </div>
      </div>
      {menu && (
        <ConnectionMenu
          position={menu.position}
          frameDocument={frameBody?.ownerDocument}
          onDelete={() => deleteConnection(menu.connectionId)}
          onClose={() => setMenu(null)}
        />
      )}
      {preview && (
        <PreviewWindow
          commands={preview}
          availableCommands={availableCommands}
          onClose={() => setPreview(null)}
          onExecute={run}
        />
      )}
      {configBlock && (
        <BlockConfigDialog
          isOpen={configOpen}
          onOpenChange={setConfigOpen}
          blockId={configBlock.id}
          blockType={blockKindOf(configBlock.id)}
          blockTitle={configBlock.title}
          currentConfig={configBlock.config}
          onSave={applyBlockConfig}
          pickFolder={props.pickFolder}
        />
      )}
    </div>
  );
}
