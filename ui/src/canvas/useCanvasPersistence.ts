import { useCallback, useEffect, useRef, useState } from "react";
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import type { BlockRow, ConnectionRow } from "../lib/types";
import { fromCanvasRows, toCanvasRows, type CanvasDetails } from "./rows";

export type SaveProjectCanvas = (projectId: string, blocks: BlockRow[], connections: ConnectionRow[]) => Promise<unknown>;

export const AUTOSAVE_DELAY_MS = 2000;

interface PendingSave {
  timer: ReturnType<typeof setTimeout>;
  run: () => void;
}

interface Options {
  activeProject: { id: string } | null | undefined;
  projectDetails: CanvasDetails | null | undefined;
  saveProjectCanvas: SaveProjectCanvas;
}

// Holds the canvas lists and stores them: 2 s after the last change, at once on Save, and before
// the active project changes. A canvas is only ever stored under the project it was loaded for.
export function useCanvasPersistence({ activeProject, projectDetails, saveProjectCanvas }: Options) {
  const [blocks, setBlocks] = useState<CanvasBlock[]>([]);
  const [connections, setConnections] = useState<CanvasConnection[]>([]);
  const [canvasProjectId, setCanvasProjectId] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const pending = useRef<PendingSave | null>(null);
  const activeId = activeProject?.id ?? null;

  const send = useCallback(
    async (projectId: string, b: readonly CanvasBlock[], c: readonly CanvasConnection[], manual: boolean) => {
      const rows = toCanvasRows(projectId, b, c, new Date());
      try {
        await saveProjectCanvas(projectId, rows.blocks, rows.connections);
        console.log(manual ? "✅ Canvas manually saved" : "✅ Canvas auto-saved");
        setSaveError(null);
      } catch (error) {
        console.error(manual ? "Failed to save canvas:" : "Failed to auto-save canvas:", error);
        setSaveError(error instanceof Error ? error.message : String(error));
      }
    },
    [saveProjectCanvas],
  );

  // Changes made just before a project switch are stored under the project they belong to.
  const previousActive = useRef(activeId);
  useEffect(() => {
    if (previousActive.current === activeId) return;
    previousActive.current = activeId;
    const p = pending.current;
    pending.current = null;
    if (p) {
      clearTimeout(p.timer);
      p.run();
    }
  }, [activeId]);

  // Details of another project (still loading, or a failed load) are never shown as this one's.
  useEffect(() => {
    if (activeId && projectDetails && projectDetails.project.id === activeId) {
      const loaded = fromCanvasRows(projectDetails);
      setBlocks(loaded.blocks);
      setConnections(loaded.connections);
      setCanvasProjectId(activeId);
    } else {
      setBlocks([]);
      setConnections([]);
      setCanvasProjectId(null);
    }
  }, [activeId, projectDetails]);

  useEffect(() => {
    const p = pending.current;
    pending.current = null;
    if (p) clearTimeout(p.timer);
    if (!activeId || canvasProjectId !== activeId || blocks.length === 0) return;
    const snapshot = { projectId: activeId, blocks, connections };
    const run = () => {
      pending.current = null;
      void send(snapshot.projectId, snapshot.blocks, snapshot.connections, false);
    };
    pending.current = { timer: setTimeout(run, AUTOSAVE_DELAY_MS), run };
  }, [blocks, connections, activeProject, activeId, canvasProjectId, send]);

  useEffect(
    () => () => {
      if (pending.current) clearTimeout(pending.current.timer);
      pending.current = null;
    },
    [],
  );

  const saveNow = useCallback(() => {
    if (!activeId) {
      console.log("No active project to save to");
      return;
    }
    if (canvasProjectId !== activeId) {
      console.warn("The canvas of the active project is not loaded yet; nothing saved");
      return;
    }
    void send(activeId, blocks, connections, true);
  }, [activeId, canvasProjectId, blocks, connections, send]);

  return { blocks, setBlocks, connections, setConnections, canvasProjectId, saveError, saveNow };
}
