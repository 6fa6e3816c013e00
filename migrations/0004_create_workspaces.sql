-- Workspaces group projects; a project without one is standalone.
CREATE TABLE IF NOT EXISTS workspaces (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    color TEXT NOT NULL DEFAULT 'bg-blue-500',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

ALTER TABLE projects ADD COLUMN workspace_id TEXT REFERENCES workspaces (id) ON DELETE SET NULL;

CREATE INDEX IF NOT EXISTS idx_workspaces_updated_at ON workspaces (updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_projects_workspace_id ON projects (workspace_id);
