import * as React from "react";
import {
  chooseAfterRefresh,
  isStandalone,
  projectsOfWorkspace,
  selectProject,
  selectWorkspace,
  type Selection,
} from "../lib/selection";
import { ACTIVE_PROJECT_KEY, ACTIVE_WORKSPACE_KEY, localStore } from "../lib/storage";
import type {
  CreateWorkspaceRequest,
  Project,
  ProjectWithDetails,
  UpdateWorkspaceRequest,
  Workspace,
} from "../lib/types";
import { ProjectService } from "../services/project-service";

interface ProjectState extends Selection {
  projects: Project[];
  workspaces: Workspace[];
}

export interface ProjectContextValue extends ProjectState {
  projectDetails: ProjectWithDetails | null;
  standaloneProjects: Project[];
  activeWorkspaceProjects: Project[];
  refreshProjects: () => Promise<void>;
  setActiveProject: (project: Project | null) => void;
  setActiveWorkspace: (workspace: Workspace | null) => void;
  loadProjectDetails: (projectId: string) => Promise<void>;
  deleteProject: (projectId: string) => Promise<void>;
  createWorkspace: (request: CreateWorkspaceRequest) => Promise<Workspace | null>;
  updateWorkspace: (id: string, request: UpdateWorkspaceRequest) => Promise<Workspace | null>;
  deleteWorkspace: (id: string, deleteProjects: boolean) => Promise<boolean>;
  moveProjectToWorkspace: (projectId: string, workspaceId: string | null) => Promise<Project | null>;
  getProjectsForWorkspace: (workspaceId: string) => Project[];
}

const ProjectContext = React.createContext<ProjectContextValue | null>(null);

const INITIAL: ProjectState = { projects: [], workspaces: [], activeProject: null, activeWorkspace: null };

export function ProjectProvider({ children }: { children: React.ReactNode }) {
  const [state, setState] = React.useState<ProjectState>(INITIAL);
  const [projectDetails, setProjectDetails] = React.useState<ProjectWithDetails | null>(null);
  // The latest state at once, so an operation can read the selection as it stood when it
  // began and the lists a refresh inside it has just loaded.
  const current = React.useRef(state);

  const commit = React.useCallback((patch: Partial<ProjectState>) => {
    current.current = { ...current.current, ...patch };
    setState(current.current);
  }, []);

  const refreshWith = React.useCallback(
    async (activeBefore: Project | null) => {
      try {
        const [workspaces, projects] = await Promise.all([
          ProjectService.getAllWorkspaces(),
          ProjectService.getAllProjects(),
        ]);
        const choice = chooseAfterRefresh(workspaces, projects, activeBefore?.id ?? null, localStore);
        commit({ workspaces, projects, ...choice });
      } catch (error) {
        console.error("Failed to refresh projects:", error);
      }
    },
    [commit],
  );

  const refreshProjects = React.useCallback(
    () => refreshWith(current.current.activeProject),
    [refreshWith],
  );

  const setActiveProject = React.useCallback(
    (project: Project | null) => {
      const s = current.current;
      commit(selectProject(project, s.workspaces, s, localStore));
    },
    [commit],
  );

  const setActiveWorkspace = React.useCallback(
    (workspace: Workspace | null) => {
      const s = current.current;
      commit(selectWorkspace(workspace, s.workspaces, s.projects, s, localStore));
    },
    [commit],
  );

  const loadProjectDetails = React.useCallback(async (projectId: string) => {
    try {
      setProjectDetails(await ProjectService.getProjectWithDetails(projectId));
    } catch (error) {
      console.error("Failed to load project details:", error);
    }
  }, []);

  const deleteProject = React.useCallback(
    async (projectId: string) => {
      const activeBefore = current.current.activeProject;
      try {
        await ProjectService.deleteProject(projectId);
        await refreshWith(activeBefore);
        if (activeBefore?.id === projectId) setActiveProject(null);
      } catch (error) {
        console.error("Failed to delete project:", error);
      }
    },
    [refreshWith, setActiveProject],
  );

  const createWorkspace = React.useCallback(
    async (request: CreateWorkspaceRequest) => {
      const activeBefore = current.current.activeProject;
      try {
        const workspace = await ProjectService.createWorkspace(request);
        await refreshWith(activeBefore);
        localStore.set(ACTIVE_WORKSPACE_KEY, workspace.id);
        localStore.set(ACTIVE_PROJECT_KEY, "");
        commit({ activeWorkspace: workspace, activeProject: null });
        return workspace;
      } catch (error) {
        console.error("Failed to create workspace:", error);
        return null;
      }
    },
    [refreshWith, commit],
  );

  const updateWorkspace = React.useCallback(
    async (id: string, request: UpdateWorkspaceRequest) => {
      const { activeProject: activeBefore, activeWorkspace: workspaceBefore } = current.current;
      try {
        const workspace = await ProjectService.updateWorkspace(id, request);
        await refreshWith(activeBefore);
        if (workspace && workspaceBefore?.id === workspace.id) commit({ activeWorkspace: workspace });
        return workspace;
      } catch (error) {
        console.error("Failed to update workspace:", error);
        return null;
      }
    },
    [refreshWith, commit],
  );

  const deleteWorkspace = React.useCallback(
    async (id: string, deleteProjects: boolean) => {
      const { activeProject: activeBefore, activeWorkspace: workspaceBefore } = current.current;
      try {
        const deleted = await ProjectService.deleteWorkspace(id, deleteProjects);
        if (deleted) {
          if (workspaceBefore?.id === id) {
            localStore.set(ACTIVE_WORKSPACE_KEY, "");
            commit({ activeWorkspace: null });
          }
          if (deleteProjects && activeBefore?.workspace_id === id) {
            localStore.set(ACTIVE_PROJECT_KEY, "");
            commit({ activeProject: null });
          }
          await refreshWith(activeBefore);
        }
        return deleted;
      } catch (error) {
        console.error("Failed to delete workspace:", error);
        return false;
      }
    },
    [refreshWith, commit],
  );

  const moveProjectToWorkspace = React.useCallback(
    async (projectId: string, workspaceId: string | null) => {
      const activeBefore = current.current.activeProject;
      try {
        const moved = await ProjectService.moveProject(projectId, { workspace_id: workspaceId });
        await refreshWith(activeBefore);
        if (moved && activeBefore?.id === moved.id) setActiveProject(moved);
        return moved;
      } catch (error) {
        console.error("Failed to move project:", error);
        return null;
      }
    },
    [refreshWith, setActiveProject],
  );

  const getProjectsForWorkspace = React.useCallback(
    (workspaceId: string) => projectsOfWorkspace(current.current.projects, workspaceId),
    [],
  );

  // Mounted once the start-up gate lets the application through.
  React.useEffect(() => {
    void refreshProjects();
  }, [refreshProjects]);

  // Every new active project object (also the fresh one of each refresh) reloads its canvas.
  React.useEffect(() => {
    if (state.activeProject) void loadProjectDetails(state.activeProject.id);
    else setProjectDetails(null);
  }, [state.activeProject, loadProjectDetails]);

  const standaloneProjects = React.useMemo(() => state.projects.filter(isStandalone), [state.projects]);
  const activeWorkspaceProjects = React.useMemo(
    () => (state.activeWorkspace ? projectsOfWorkspace(state.projects, state.activeWorkspace.id) : standaloneProjects),
    [state.projects, state.activeWorkspace, standaloneProjects],
  );

  const value: ProjectContextValue = {
    ...state,
    projectDetails,
    standaloneProjects,
    activeWorkspaceProjects,
    refreshProjects,
    setActiveProject,
    setActiveWorkspace,
    loadProjectDetails,
    deleteProject,
    createWorkspace,
    updateWorkspace,
    deleteWorkspace,
    moveProjectToWorkspace,
    getProjectsForWorkspace,
  };
  return <ProjectContext.Provider value={value}>{children}</ProjectContext.Provider>;
}

export function useProject(): ProjectContextValue {
  const context = React.useContext(ProjectContext);
  if (!context) throw new Error("useProject must be used within a ProjectProvider");
  return context;
}
