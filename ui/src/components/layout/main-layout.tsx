import * as React from "react";
import { useProject } from "../../context/project-context";
import type { UpdateProjectRequest } from "../../lib/types";
import { ProjectService } from "../../services/project-service";
import { BrowserSettingsDialog } from "../browser/browser-settings-dialog";
import { WorkflowCanvas } from "../../canvas/WorkflowCanvas";
import { RunHistoryDialog } from "../history/run-history-dialog";
import { EditProjectDialog } from "../project/edit-project-dialog";
import { ProjectHeader } from "../project/project-header";
import { AppSidebar } from "../sidebar/app-sidebar";
import { Separator } from "../ui/separator";
import { SidebarInset, SidebarProvider, SidebarTrigger } from "../ui/sidebar";

export function MainLayout() {
  const { activeProject, refreshProjects } = useProject();
  const [editOpen, setEditOpen] = React.useState(false);
  const [browserOpen, setBrowserOpen] = React.useState(false);
  const [historyOpen, setHistoryOpen] = React.useState(false);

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
      {activeProject && (
        <EditProjectDialog
          open={editOpen}
          onOpenChange={setEditOpen}
          project={activeProject}
          onProjectUpdate={(id, request) => void updateProject(id, request)}
        />
      )}
      <BrowserSettingsDialog isOpen={browserOpen} onOpenChange={setBrowserOpen} />
      {activeProject && (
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
