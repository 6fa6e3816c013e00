import { useMemo } from "react";
import type { CanvasBlock, CanvasConnection } from "../blocks/types";
import { findLoopConnections } from "../compiler/findLoopConnections";
import { lazyComponent, useOpenedOnce } from "../lib/lazy";
import { RunStatusStrip } from "./RunStatusStrip";
import type { RunControl } from "./useRunControl";

const EndRunDialog = lazyComponent(() => import("./EndRunDialog").then((m) => m.EndRunDialog));
const RunResultsWindow = lazyComponent(() => import("./RunResultsWindow").then((m) => m.RunResultsWindow));

interface RunDisplayProps {
  control: RunControl;
  blocks: readonly CanvasBlock[];
  connections: readonly CanvasConnection[];
}

// The strip between toolbar and canvas, with the End confirmation and the results window it owns.
export function RunDisplay({ control, blocks, connections }: RunDisplayProps) {
  const { shown } = control;
  const endOpened = useOpenedOnce(control.endConfirmOpen);
  const loopMode = useMemo(() => findLoopConnections(blocks, [...connections]).size > 0, [blocks, connections]);
  return (
    <>
      <RunStatusStrip
        state={shown}
        loopMode={loopMode}
        onOpenEnd={() => control.setEndConfirmOpen(true)}
        onPage={control.setPage}
        onViewDetails={control.viewDetails}
        onDismiss={control.dismiss}
      />
      {endOpened && (
        <EndRunDialog
          open={control.endConfirmOpen}
          onOpenChange={control.setEndConfirmOpen}
          isEndingRun={shown.isEndingRun}
          onEnd={control.endRun}
        />
      )}
      {shown.showRunResults && shown.runResults && <RunResultsWindow results={shown.runResults} onClose={control.closeResults} />}
    </>
  );
}
