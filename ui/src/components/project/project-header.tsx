import { useProject } from "../../context/project-context";

export function ProjectHeader() {
  const { activeProject, activeWorkspace } = useProject();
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
    </div>
  );
}
