// Records as the native side answers them (snake-case keys, as sent).

export interface Project {
  id: string;
  name: string;
  description: string | null;
  color: string;
  status: string;
  created_at: string;
  updated_at: string;
  template_id: string | null;
  workspace_id?: string | null;
}

export interface Workspace {
  id: string;
  name: string;
  description: string | null;
  color: string;
  created_at: string;
  updated_at: string;
}

export interface CreateWorkspaceRequest {
  name: string;
  description?: string | null;
  color?: string | null;
}

export interface UpdateWorkspaceRequest {
  name?: string;
  description?: string | null;
  color?: string;
}

export interface MoveProjectRequest {
  workspace_id?: string | null;
}

export interface CreateProjectRequest {
  name: string;
  description?: string | null;
  color?: string | null;
  template_id?: string | null;
  workspace_id?: string | null;
}

export interface UpdateProjectRequest {
  name?: string;
  description?: string | null;
  color?: string;
  status?: string;
}

// Stored forms of one block and one connection, as the native store sends and takes them.
export interface BlockRow {
  id: string;
  project_id: string;
  block_id: string;
  block_type: string;
  title: string;
  description: string | null;
  position_x: number;
  position_y: number;
  config: string;
  created_at: string;
  updated_at: string;
}

export interface ConnectionRow {
  id: string;
  project_id: string;
  from_block_id: string;
  from_connector_id: string;
  to_block_id: string;
  to_connector_id: string;
  created_at: string;
}

export interface ProjectWithDetails {
  project: Project;
  blocks: BlockRow[];
  connections: ConnectionRow[];
}

export interface RunRecord {
  id: string;
  project_id: string;
  timestamp: string;
  status: string;
  duration: number | null;
  records_extracted: number | null;
  trigger_type: string;
  schedule_name: string | null;
  error_message: string | null;
  output_files: string;
  metadata: string;
  created_at: string;
}

export interface CreateRunRecordRequest {
  project_id: string;
  status: string;
  trigger_type: string;
  schedule_name?: string | null;
}

export interface OutputFile {
  file_type: string;
  size: number;
  url: string;
}

export interface RunMetadata {
  blocks_used: number;
  connections_used: number;
  retry_attempts?: number | null;
}

export interface ProjectExport {
  version: string;
  exported_at: string;
  project: {
    name: string;
    description: string | null;
    color: string;
    template_id: string | null;
  };
  blocks: unknown[];
  connections: unknown[];
}

export interface ImportProjectRequest {
  project_export: ProjectExport;
  new_project_name?: string;
  workspace_id: string | null;
}

export interface ChromeInfo {
  version: string;
  path: string;
  is_installed: boolean;
}

export interface ChromeDriverInstallationInfo {
  is_installed: boolean;
  chromedriver_version: string | null;
  chrome_version: string | null;
  needs_update: boolean;
}

export type BrowserSessionInfo = Record<string, string>;
