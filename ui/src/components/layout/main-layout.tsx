import * as React from "react";
import { useProject } from "../../context/project-context";
import type { UpdateProjectRequest } from "../../lib/types";
import { ProjectService } from "../../services/project-service";
import { WorkflowCanvas } from "../../canvas/WorkflowCanvas";
import { lazyComponent, useOpenedOnce } from "../../lib/lazy";
import { ProjectHeader } from "../project/project-header";
import { AppSidebar } from "../sidebar/app-sidebar";
import { Separator } from "../ui/separator";
import { SidebarInset, SidebarProvider, SidebarTrigger } from "../ui/sidebar";

const BrowserSettingsDialog = lazyComponent(() =>
  import("../browser/browser-settings-dialog").then((m) => m.BrowserSettingsDialog),
);
const EditProjectDialog = lazyComponent(() =>
  import("../project/edit-project-dialog").then((m) => m.EditProjectDialog),
);
const RunHistoryDialog = lazyComponent(() =>
  import("../history/run-history-dialog").then((m) => m.RunHistoryDialog),
);

export function MainLayout() {
  const { activeProject, refreshProjects } = useProject();
  const [editOpen, setEditOpen] = React.useState(false);
  const [browserOpen, setBrowserOpen] = React.useState(false);
  const [historyOpen, setHistoryOpen] = React.useState(false);
  const editOpened = useOpenedOnce(editOpen);
  const browserOpened = useOpenedOnce(browserOpen);
  const historyOpened = useOpenedOnce(historyOpen);

  const updateProject = async (projectId: string, request: UpdateProjectRequest) => {
    try {
      await ProjectService.updateProject(projectId, request);
      await refreshProjects();
    } catch (error) {
      console.error("Failed to update project:", error);
    }
  };

  return (
    <SidebarProvider>
      <AppSidebar />
      <SidebarInset>
        <header className="flex h-14 shrink-0 items-center gap-3 border-b px-4">
          <SidebarTrigger />
          <Separator orientation="vertical" className="!h-5" />
          <ProjectHeader
            onOpenBrowser={() => setBrowserOpen(true)}
            onOpenEdit={() => setEditOpen(true)}
            onOpenHistory={() => setHistoryOpen(true)}
          />
        </header>
        <div className="relative flex-1 overflow-hidden">
          <WorkflowCanvas />
        </div>
      </SidebarInset>
      {activeProject && editOpened && (
        <EditProjectDialog
          open={editOpen}
          onOpenChange={setEditOpen}
          project={activeProject}
          onProjectUpdate={(id, request) => void updateProject(id, request)}
        />
      )}
      {browserOpened && <BrowserSettingsDialog isOpen={browserOpen} onOpenChange={setBrowserOpen} />}
      {activeProject && historyOpened && (
        <RunHistoryDialog
          isOpen={historyOpen}
          onOpenChange={setHistoryOpen}
          projectName={activeProject.name}
          projectId={activeProject.id}
        />
      )}
    </SidebarProvider>
  );
}
