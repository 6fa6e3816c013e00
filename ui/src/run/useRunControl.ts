import { useCallback, useEffect, useMemo, useState } from "react";
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import type { RunPorts } from "./ports";
import { RunController } from "./RunController";
import { freshRunState, type RunState } from "./types";

export interface RunControl {
  shown: RunState;
  startRun: (blocks: readonly CanvasBlock[], connections: readonly CanvasConnection[]) => void;
  endRun: () => void;
  endConfirmOpen: boolean;
  setEndConfirmOpen: (open: boolean) => void;
  setPage: (page: number) => void;
  viewDetails: () => void;
  closeResults: () => void;
  dismiss: () => void;
}

// The canvas editor's run bookkeeping: created once, following the active project.
export function useRunControl(activeProjectId: string | null, ports: RunPorts): RunControl {
  const [shown, setShown] = useState<RunState>(freshRunState);
  const [endConfirmOpen, setEndConfirmOpen] = useState(false);
  // Made once: runs outlive project switches, and the ports never change.
  const controller = useMemo(() => new RunController(ports, setShown), []);

  useEffect(() => {
    controller.setActiveProject(activeProjectId);
    setEndConfirmOpen(false);
  }, [controller, activeProjectId]);

  useEffect(() => {
    let gone = false;
    let unsubscribe: (() => unknown) | null = null;
    controller.setAttached(true);
    ports
      .loadScrapper()
      .then((service) => service.onExecutionProgress((payload) => controller.handleProgress(payload)))
      .then((stop) => {
        // A subscription that completes after the editor went away is ended at once.
        if (gone) void stop();
        else unsubscribe = stop;
      })
      .catch((error) => console.error("Failed to listen for scraper progress:", error));
    return () => {
      gone = true;
      controller.setAttached(false);
      if (unsubscribe) void unsubscribe();
    };
  }, [controller, ports]);

  const startRun = useCallback(
    (blocks: readonly CanvasBlock[], connections: readonly CanvasConnection[]) => void controller.startRun(blocks, connections),
    [controller],
  );
  const endRun = useCallback(() => {
    setEndConfirmOpen(false);
    void controller.endRun();
  }, [controller]);

  return {
    shown,
    startRun,
    endRun,
    endConfirmOpen,
    setEndConfirmOpen,
    setPage: useCallback((page: number) => controller.setShownPage(page), [controller]),
    viewDetails: useCallback(() => controller.updateActive({ showRunResults: true }), [controller]),
    closeResults: useCallback(() => controller.updateActive({ showRunResults: false }), [controller]),
    dismiss: useCallback(
      () => controller.updateActive({ currentCommand: "", runResults: null, showStatusMessage: false }),
      [controller],
    ),
  };
}
