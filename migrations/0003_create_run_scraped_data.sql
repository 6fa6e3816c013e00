-- The data each run extracted, at most one row per run.
CREATE TABLE IF NOT EXISTS run_scraped_data (
    run_id TEXT PRIMARY KEY,
    data TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (run_id) REFERENCES run_records (id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_run_scraped_data_run_id ON run_scraped_data (run_id);
CREATE INDEX IF NOT EXISTS idx_run_scraped_data_created_at ON run_scraped_data (created_at);
