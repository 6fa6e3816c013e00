import type { Project, Workspace } from "./types";
import { ACTIVE_PROJECT_KEY, ACTIVE_WORKSPACE_KEY, type KeyValueStore } from "./storage";

export interface Selection {
  activeProject: Project | null;
  activeWorkspace: Workspace | null;
}

export function isStandalone(project: Project): boolean {
  return !project.workspace_id;
}

export function projectsOfWorkspace(projects: Project[], workspaceId: string): Project[] {
  return projects.filter((p) => p.workspace_id === workspaceId);
}

function workspaceById(workspaces: Workspace[], id: string | null | undefined): Workspace | null {
  if (!id) return null;
  return workspaces.find((w) => w.id === id) ?? null;
}

// After both lists were reloaded: keep the project that was active, else the stored one,
// else the most recently changed one, with its workspace.
export function chooseAfterRefresh(
  workspaces: Workspace[],
  projects: Project[],
  activeProjectIdBefore: string | null,
  store: KeyValueStore,
): Selection {
  const storedId = store.get(ACTIVE_PROJECT_KEY);
  const project =
    (activeProjectIdBefore ? projects.find((p) => p.id === activeProjectIdBefore) : undefined) ??
    (storedId ? projects.find((p) => p.id === storedId) : undefined) ??
    projects[0] ??
    null;
  if (project && !isStandalone(project)) {
    const workspace = workspaceById(workspaces, project.workspace_id);
    store.set(ACTIVE_WORKSPACE_KEY, workspace?.id ?? "");
    return { activeProject: project, activeWorkspace: workspace };
  }
  if (project) return { activeProject: project, activeWorkspace: null };
  return {
    activeProject: null,
    activeWorkspace: workspaceById(workspaces, store.get(ACTIVE_WORKSPACE_KEY)),
  };
}

// Selecting a project selects its workspace; selecting none keeps the workspace.
export function selectProject(
  project: Project | null,
  workspaces: Workspace[],
  current: Selection,
  store: KeyValueStore,
): Selection {
  store.set(ACTIVE_PROJECT_KEY, project?.id ?? "");
  if (project && !isStandalone(project)) {
    const workspace = workspaceById(workspaces, project.workspace_id);
    store.set(ACTIVE_WORKSPACE_KEY, workspace?.id ?? "");
    return { activeProject: project, activeWorkspace: workspace };
  }
  if (project) {
    store.set(ACTIVE_WORKSPACE_KEY, "");
    return { activeProject: project, activeWorkspace: null };
  }
  return { activeProject: null, activeWorkspace: current.activeWorkspace };
}

// Selecting a workspace selects its most recently changed project; none means standalone.
export function selectWorkspace(
  workspace: Workspace | null,
  workspaces: Workspace[],
  projects: Project[],
  current: Selection,
  store: KeyValueStore,
): Selection {
  store.set(ACTIVE_WORKSPACE_KEY, workspace?.id ?? "");
  if (!workspace) {
    const first = projects.find(isStandalone) ?? null;
    return selectProject(first, workspaces, { ...current, activeWorkspace: null }, store);
  }
  const first = projects.find((p) => p.workspace_id === workspace.id) ?? null;
  store.set(ACTIVE_PROJECT_KEY, first?.id ?? "");
  return { activeProject: first, activeWorkspace: workspace };
}
