import { invoke } from "../lib/bridge";
import { exportFileName, exportFileText } from "../lib/export-file";
import { parseProjectExportText } from "../lib/import-check";
import { formatLastModified } from "../lib/relative-time";
import type {
  CreateProjectRequest,
  CreateRunRecordRequest,
  CreateWorkspaceRequest,
  ImportProjectRequest,
  MoveProjectRequest,
  OutputFile,
  Project,
  ProjectExport,
  ProjectWithDetails,
  RunMetadata,
  RunRecord,
  UpdateProjectRequest,
  UpdateWorkspaceRequest,
  Workspace,
} from "../lib/types";

// One method per database command; nothing is caught here, so a failure rejects with the
// native text.
export class ProjectService {
  static createWorkspace(request: CreateWorkspaceRequest): Promise<Workspace> {
    return invoke("create_workspace", { request });
  }

  static getAllWorkspaces(): Promise<Workspace[]> {
    return invoke("get_all_workspaces");
  }

  static updateWorkspace(id: string, request: UpdateWorkspaceRequest): Promise<Workspace | null> {
    return invoke("update_workspace", { id, request });
  }

  static deleteWorkspace(id: string, deleteProjects: boolean): Promise<boolean> {
    return invoke("delete_workspace", { id, deleteProjects });
  }

  static moveProject(id: string, request: MoveProjectRequest): Promise<Project | null> {
    return invoke("move_project", { id, request });
  }

  static createProject(request: CreateProjectRequest): Promise<Project> {
    return invoke("create_project", { request });
  }

  static getAllProjects(): Promise<Project[]> {
    return invoke("get_all_projects");
  }

  static updateProject(id: string, request: UpdateProjectRequest): Promise<Project | null> {
    return invoke("update_project", { id, request });
  }

  static deleteProject(id: string): Promise<boolean> {
    return invoke("delete_project", { id });
  }

  static getProjectWithDetails(id: string): Promise<ProjectWithDetails | null> {
    return invoke("get_project_with_details", { id });
  }

  static saveProjectCanvas(projectId: string, blocks: unknown[], connections: unknown[]): Promise<null> {
    return invoke("save_project_canvas", { projectId, blocks, connections });
  }

  static getProjectRunHistory(projectId: string): Promise<RunRecord[]> {
    return invoke("get_project_run_history", { projectId });
  }

  static createRunRecord(request: CreateRunRecordRequest): Promise<RunRecord> {
    return invoke("create_run_record", { request });
  }

  static updateRunRecord(
    runId: string,
    status: string,
    duration?: number | null,
    recordsExtracted?: number | null,
    errorMessage?: string | null,
    outputFiles: OutputFile[] = [],
    metadata: RunMetadata = { blocks_used: 0, connections_used: 0 },
  ): Promise<null> {
    return invoke("update_run_record", {
      runId,
      status,
      duration,
      recordsExtracted,
      errorMessage,
      outputFiles,
      metadata,
    });
  }

  static storeRunScrapedData(runId: string, data: unknown): Promise<null> {
    return invoke("store_run_scraped_data", { runId, data });
  }

  static exportProject(projectId: string): Promise<ProjectExport | null> {
    return invoke("export_project", { projectId });
  }

  static importProject(request: ImportProjectRequest): Promise<Project> {
    return invoke("import_project", { request });
  }

  static formatLastModified(time: string): string {
    return formatLastModified(time);
  }

  static downloadProjectExport(record: ProjectExport, fileName?: string): void {
    const blob = new Blob([exportFileText(record)], { type: "application/json" });
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName ?? exportFileName(record.project.name);
    document.body.appendChild(link);
    link.click();
    document.body.removeChild(link);
    URL.revokeObjectURL(url);
  }

  static async parseProjectImport(file: File): Promise<ProjectExport> {
    let text: string;
    try {
      text = await file.text();
    } catch {
      throw new Error("Failed to read file");
    }
    return parseProjectExportText(text);
  }
}
