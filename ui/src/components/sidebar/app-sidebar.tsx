import {
  DownloadIcon,
  EllipsisIcon,
  FolderPlusIcon,
  MoveRightIcon,
  PencilIcon,
  Trash2Icon,
} from "lucide-react";
import * as React from "react";
import { useProject } from "../../context/project-context";
import { capitalize, cn, pageErrorMessage } from "../../lib/utils";
import type { Project, Workspace } from "../../lib/types";
import { ProjectService } from "../../services/project-service";
import { Button } from "../ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "../ui/dropdown-menu";
import { Sidebar, SidebarRail } from "../ui/sidebar";
import { lazyComponent, useOpenedOnce } from "../../lib/lazy";
import { DeleteProjectConfirmation } from "./delete-project-confirmation";
import { DeleteWorkspaceConfirmation } from "./delete-workspace-confirmation";
import { ProjectCreationButtons } from "./project-creation-buttons";

const WorkspaceDialog = lazyComponent(() => import("./workspace-dialog").then((m) => m.WorkspaceDialog));

function GroupLabel({ children }: { children: React.ReactNode }) {
  return <div className="px-2 pb-1 text-xs font-medium text-sidebar-foreground/70">{children}</div>;
}

function Entry({
  active,
  onSelect,
  dot,
  title,
  subtitle,
  menu,
  testId,
}: {
  active: boolean;
  onSelect: () => void;
  dot: string;
  title: string;
  subtitle: string;
  menu?: React.ReactNode;
  testId?: string;
}) {
  return (
    <li className="group/item relative" data-testid={testId}>
      <button
        type="button"
        data-active={active}
        onClick={onSelect}
        className={cn(
          "flex w-full items-center gap-2 rounded-md px-2 py-1.5 pr-8 text-left text-sm outline-none hover:bg-sidebar-accent hover:text-sidebar-accent-foreground focus-visible:ring-2 focus-visible:ring-sidebar-ring",
          active && "bg-sidebar-accent font-medium text-sidebar-accent-foreground",
        )}
      >
        <span className={cn("size-2.5 shrink-0 rounded-full", dot)} />
        <span className="flex min-w-0 flex-col">
          <span className="truncate">{title}</span>
          <span className="truncate text-xs text-muted-foreground">{subtitle}</span>
        </span>
      </button>
      {menu}
    </li>
  );
}

function MenuButton({ label }: { label: string }) {
  return (
    <DropdownMenuTrigger asChild>
      <button
        type="button"
        aria-label={label}
        onClick={(e) => e.stopPropagation()}
        className="absolute top-1/2 right-1 flex size-6 -translate-y-1/2 items-center justify-center rounded-md hover:bg-sidebar-accent"
      >
        <EllipsisIcon className="size-4" />
      </button>
    </DropdownMenuTrigger>
  );
}

export function AppSidebar() {
  const {
    activeProject,
    activeWorkspace,
    activeWorkspaceProjects,
    standaloneProjects,
    workspaces,
    setActiveProject,
    setActiveWorkspace,
    refreshProjects,
    deleteWorkspace,
    moveProjectToWorkspace,
    getProjectsForWorkspace,
  } = useProject();

  const [workspaceDialogOpen, setWorkspaceDialogOpen] = React.useState(false);
  const workspaceDialogOpened = useOpenedOnce(workspaceDialogOpen);
  const [editedWorkspace, setEditedWorkspace] = React.useState<Workspace | null>(null);
  const [projectToDelete, setProjectToDelete] = React.useState<Project | null>(null);
  const [workspaceToDelete, setWorkspaceToDelete] = React.useState<Workspace | null>(null);
  const [deletingProject, setDeletingProject] = React.useState(false);
  const [deletingWorkspace, setDeletingWorkspace] = React.useState(false);
  const projectDeletion = React.useRef(false);
  const workspaceDeletion = React.useRef(false);

  const openNewWorkspace = () => {
    setEditedWorkspace(null);
    setWorkspaceDialogOpen(true);
  };

  const openEditWorkspace = (workspace: Workspace) => {
    setEditedWorkspace(workspace);
    setWorkspaceDialogOpen(true);
  };

  const confirmProjectDelete = async (project: Project) => {
    if (projectDeletion.current) return;
    projectDeletion.current = true;
    setDeletingProject(true);
    setProjectToDelete(null);
    try {
      const deleted = await ProjectService.deleteProject(project.id);
      if (deleted) {
        console.log("Project deleted successfully:", project.name);
        await refreshProjects();
        if (activeProject?.id === project.id) setActiveProject(null);
      } else {
        alert("Failed to delete project");
      }
    } catch (error) {
      console.error("Delete error:", error);
      alert("Failed to delete project: " + pageErrorMessage(error, "Unknown error"));
    } finally {
      projectDeletion.current = false;
      setDeletingProject(false);
    }
  };

  const confirmWorkspaceDelete = async (workspace: Workspace, deleteProjects: boolean) => {
    if (workspaceDeletion.current) return;
    workspaceDeletion.current = true;
    setDeletingWorkspace(true);
    setWorkspaceToDelete(null);
    try {
      const deleted = await deleteWorkspace(workspace.id, deleteProjects);
      if (!deleted) alert("Failed to delete workspace");
    } finally {
      workspaceDeletion.current = false;
      setDeletingWorkspace(false);
    }
  };

  const moveProject = async (project: Project, workspaceId: string | null) => {
    const moved = await moveProjectToWorkspace(project.id, workspaceId);
    if (moved) setActiveProject(moved);
  };

  const exportProject = async (project: Project) => {
    try {
      const record = await ProjectService.exportProject(project.id);
      if (!record) {
        alert("Failed to export project");
        return;
      }
      ProjectService.downloadProjectExport(record);
      console.log("Project exported successfully:", project.name);
    } catch (error) {
      console.error("Export error:", error);
      alert("Failed to export project: " + pageErrorMessage(error, "Unknown error"));
    }
  };

  const listTitle = activeWorkspace ? `${activeWorkspace.name} Projects` : "Standalone Projects";
  const emptyText = activeWorkspace ? "No projects in this workspace yet." : "No standalone projects yet.";

  return (
    <Sidebar>
      <div className="flex flex-col gap-2 p-2">
        <img src="/logo.png" alt="Gleanary Logo" className="w-40" />
        <ProjectCreationButtons />
        <Button variant="secondary" size="sm" className="w-full" onClick={openNewWorkspace}>
          <FolderPlusIcon /> New Workspace
        </Button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto p-2 scrollbar-none">
        <div data-testid="workspaces-group">
          <GroupLabel>Workspaces</GroupLabel>
          <ul className="flex flex-col gap-1">
            <Entry
              testId="standalone-entry"
              active={activeWorkspace === null}
              onSelect={() => setActiveWorkspace(null)}
              dot="bg-muted-foreground"
              title="Standalone Projects"
              subtitle={`${standaloneProjects.length} projects`}
            />
            {workspaces.map((workspace) => (
              <Entry
                key={workspace.id}
                testId="workspace-entry"
                active={activeWorkspace?.id === workspace.id}
                onSelect={() => setActiveWorkspace(workspace)}
                dot={workspace.color}
                title={workspace.name}
                subtitle={`${getProjectsForWorkspace(workspace.id).length} projects`}
                menu={
                  <DropdownMenu>
                    <MenuButton label="Workspace actions" />
                    <DropdownMenuContent side="right" align="start">
                      <DropdownMenuItem onSelect={() => openEditWorkspace(workspace)}>
                        <PencilIcon /> Edit Workspace
                      </DropdownMenuItem>
                      <DropdownMenuSeparator />
                      <DropdownMenuItem variant="destructive" onSelect={() => setWorkspaceToDelete(workspace)}>
                        <Trash2Icon /> Delete Workspace
                      </DropdownMenuItem>
                    </DropdownMenuContent>
                  </DropdownMenu>
                }
              />
            ))}
          </ul>
        </div>
        <div data-testid="projects-group">
          <GroupLabel>{listTitle}</GroupLabel>
          {activeWorkspaceProjects.length === 0 ? (
            <div className="px-2 py-4 text-center text-sm text-muted-foreground">{emptyText}</div>
          ) : (
            <ul className="flex flex-col gap-1">
              {activeWorkspaceProjects.map((project) => (
                <Entry
                  key={project.id}
                  testId="project-entry"
                  active={activeProject?.id === project.id}
                  onSelect={() => setActiveProject(project)}
                  dot={project.color}
                  title={project.name}
                  subtitle={`${ProjectService.formatLastModified(project.updated_at)} • ${capitalize(project.status)}`}
                  menu={
                    <DropdownMenu>
                      <MenuButton label="Project actions" />
                      <DropdownMenuContent side="right" align="start">
                        <DropdownMenuSub>
                          <DropdownMenuSubTrigger>
                            <MoveRightIcon /> Move to
                          </DropdownMenuSubTrigger>
                          <DropdownMenuSubContent>
                            <DropdownMenuItem
                              disabled={!project.workspace_id}
                              onSelect={() => void moveProject(project, null)}
                            >
                              Standalone Projects
                            </DropdownMenuItem>
                            {workspaces.map((workspace) => (
                              <DropdownMenuItem
                                key={workspace.id}
                                disabled={project.workspace_id === workspace.id}
                                onSelect={() => void moveProject(project, workspace.id)}
                              >
                                {workspace.name}
                              </DropdownMenuItem>
                            ))}
                          </DropdownMenuSubContent>
                        </DropdownMenuSub>
                        <DropdownMenuSeparator />
                        <DropdownMenuItem onSelect={() => void exportProject(project)}>
                          <DownloadIcon /> Export Project
                        </DropdownMenuItem>
                        <DropdownMenuSeparator />
                        <DropdownMenuItem variant="destructive" onSelect={() => setProjectToDelete(project)}>
                          <Trash2Icon /> Delete Project
                        </DropdownMenuItem>
                      </DropdownMenuContent>
                    </DropdownMenu>
                  }
                />
              ))}
            </ul>
          )}
        </div>
      </div>
      <SidebarRail />
      {workspaceDialogOpened && (
        <WorkspaceDialog open={workspaceDialogOpen} onOpenChange={setWorkspaceDialogOpen} workspace={editedWorkspace} />
      )}
      <DeleteProjectConfirmation
        project={projectToDelete}
        deleting={deletingProject}
        onCancel={() => setProjectToDelete(null)}
        onConfirm={(project) => void confirmProjectDelete(project)}
      />
      <DeleteWorkspaceConfirmation
        workspace={workspaceToDelete}
        deleting={deletingWorkspace}
        onCancel={() => setWorkspaceToDelete(null)}
        onConfirm={(workspace, deleteProjects) => void confirmWorkspaceDelete(workspace, deleteProjects)}
      />
    </Sidebar>
  );
}
