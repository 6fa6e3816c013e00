import { PlusIcon, UploadIcon } from "lucide-react";
import { useProject } from "../../context/project-context";
import { ProjectService } from "../../services/project-service";
import { ImportProjectDialog } from "../project/import-project-dialog";
import { NewProjectDialog } from "../project/new-project-dialog";
import { Button } from "../ui/button";

// "New" and "Import", each opening its dialog preset to the sidebar's workspace.
export function ProjectCreationButtons() {
  const { workspaces, activeWorkspace, refreshProjects, setActiveProject } = useProject();
  const defaultWorkspaceId = activeWorkspace?.id ?? null;

  const createProject = async (name: string, color: string, workspaceId: string | null) => {
    try {
      const created = await ProjectService.createProject({ name, color, workspace_id: workspaceId });
      const updated = await ProjectService.updateProject(created.id, { status: "active" });
      await refreshProjects();
      setActiveProject(updated ?? created);
      console.log("New project created:", created, "blank");
    } catch (error) {
      console.error("Failed to create project:", error);
    }
  };

  return (
    <div className="grid grid-cols-2 gap-2">
      <NewProjectDialog
        trigger={
          <Button variant="outline" size="sm">
            <PlusIcon /> New
          </Button>
        }
        onProjectCreate={(name, color, workspaceId) => void createProject(name, color, workspaceId)}
        workspaces={workspaces}
        defaultWorkspaceId={defaultWorkspaceId}
      />
      <ImportProjectDialog
        trigger={
          <Button variant="outline" size="sm">
            <UploadIcon /> Import
          </Button>
        }
        onImportSuccess={() => void refreshProjects()}
        workspaces={workspaces}
        defaultWorkspaceId={defaultWorkspaceId}
      />
    </div>
  );
}
