import { useCallback } from "react";
import { useProject } from "../context/project-context";
import { invoke } from "../lib/bridge";
import { ProjectService } from "../services/project-service";
import type { PickFolder } from "../block-config/BlockConfigDialog";
import { WorkflowEditor, type WorkflowEditorProps } from "./WorkflowEditor";
import { defaultRunPorts } from "../run/defaultPorts";
import { RunControls } from "../run/RunControls";
import { RunDisplay } from "../run/RunDisplay";
import { useRunControl } from "../run/useRunControl";

type RunHooks = Pick<WorkflowEditorProps, "onRun" | "runControls" | "statusStrip" | "blockRunStatuses" | "blockIterations">;

// The run service is its own script file, loaded here on first use.
const loadAvailableCommands = async () =>
  (await import("../run/ScrapperService")).ScrapperService.getInstance().getAvailableCommands();

// The shell's own folder picker; null when the user cancels.
const pickFolder: PickFolder = (title) =>
  invoke<string | null>("plugin:dialog|open", { options: { directory: true, multiple: false, title } });

// The editor bound to the page's project state and services.
export function WorkflowCanvas(runHooks: RunHooks = {}) {
  const { activeProject, projectDetails } = useProject();
  const run = useRunControl(activeProject?.id ?? null, defaultRunPorts);
  const saveProjectCanvas = useCallback<WorkflowEditorProps["saveProjectCanvas"]>(
    (projectId, blocks, connections) => ProjectService.saveProjectCanvas(projectId, blocks, connections),
    [],
  );
  return (
    <WorkflowEditor
      activeProject={activeProject}
      projectDetails={projectDetails}
      saveProjectCanvas={saveProjectCanvas}
      loadAvailableCommands={loadAvailableCommands}
      pickFolder={pickFolder}
      onRun={run.startRun}
      runControls={(start) => (
        <RunControls state={run.shown} onRun={start} onOpenEnd={() => run.setEndConfirmOpen(true)} />
      )}
      statusStrip={(blocks, connections) => <RunDisplay control={run} blocks={blocks} connections={connections} />}
      blockRunStatuses={run.shown.blockRunStatuses}
      blockIterations={run.shown.blockIterations}
      {...runHooks}
    />
  );
}
