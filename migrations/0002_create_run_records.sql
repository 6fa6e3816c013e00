-- One record per run of a project.
CREATE TABLE IF NOT EXISTS run_records (
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL,
    timestamp TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'running',
    duration INTEGER DEFAULT 0,
    records_extracted INTEGER DEFAULT 0,
    trigger_type TEXT NOT NULL,
    schedule_name TEXT,
    error_message TEXT,
    output_files TEXT NOT NULL DEFAULT '[]',
    metadata TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL,
    FOREIGN KEY (project_id) REFERENCES projects (id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_run_records_project_id ON run_records (project_id);
CREATE INDEX IF NOT EXISTS idx_run_records_timestamp ON run_records (timestamp);
CREATE INDEX IF NOT EXISTS idx_run_records_status ON run_records (status);
CREATE INDEX IF NOT EXISTS idx_run_records_trigger_type ON run_records (trigger_type);
