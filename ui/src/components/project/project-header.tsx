import { ChromeIcon, HistoryIcon, SettingsIcon, Trash2Icon } from "lucide-react";
import * as React from "react";
import { useProject } from "../../context/project-context";
import type { Project } from "../../lib/types";
import { DeleteProjectConfirmation } from "../sidebar/delete-project-confirmation";
import { Button } from "../ui/button";
import { Separator } from "../ui/separator";

export function ProjectHeader({
  onOpenBrowser,
  onOpenEdit,
  onOpenHistory,
}: {
  onOpenBrowser: () => void;
  onOpenEdit: () => void;
  onOpenHistory: () => void;
}) {
  const { activeProject, activeWorkspace, deleteProject } = useProject();
  const [projectToDelete, setProjectToDelete] = React.useState<Project | null>(null);
  const [deleting, setDeleting] = React.useState(false);

  // Deleting erases the canvas and the run history too, so it is confirmed like the
  // sidebar's delete.
  const confirmDelete = async (project: Project) => {
    if (deleting) return;
    setDeleting(true);
    setProjectToDelete(null);
    try {
      await deleteProject(project.id);
    } finally {
      setDeleting(false);
    }
  };

  return (
    <div className="flex min-w-0 flex-1 items-center gap-3">
      <div className="min-w-0 flex-1">
        <h1 className="truncate text-base font-semibold" data-testid="header-title">
          {activeProject ? activeProject.name : "Gleanary"}
        </h1>
        <p className="truncate text-xs text-muted-foreground" data-testid="header-status">
          {"• "}
          {activeProject ? `Status: ${activeProject.status}` : "No project selected"}
          {activeWorkspace ? ` • Workspace: ${activeWorkspace.name}` : ""}
        </p>
      </div>
      <div className="flex items-center gap-1">
        <Button variant="ghost" size="sm" onClick={onOpenBrowser}>
          <ChromeIcon /> Browser
        </Button>
        {activeProject && (
          <>
            <Separator orientation="vertical" className="mx-1 !h-5" />
            <Button variant="ghost" size="sm" onClick={onOpenEdit}>
              <SettingsIcon /> Edit
            </Button>
            <Button variant="ghost" size="sm" onClick={onOpenHistory}>
              <HistoryIcon /> History
            </Button>
            <Button
              variant="ghost"
              size="sm"
              className="text-destructive hover:bg-destructive hover:text-white"
              onClick={() => setProjectToDelete(activeProject)}
            >
              <Trash2Icon /> Delete
            </Button>
          </>
        )}
      </div>
      <DeleteProjectConfirmation
        project={projectToDelete}
        deleting={deleting}
        onCancel={() => setProjectToDelete(null)}
        onConfirm={(project) => void confirmDelete(project)}
      />
    </div>
  );
}
