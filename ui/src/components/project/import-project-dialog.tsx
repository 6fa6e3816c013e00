import { FileTextIcon, FolderOpenIcon, UploadIcon } from "lucide-react";
import * as React from "react";
import { submitOnEnter } from "../../lib/form-keys";
import type { ProjectExport, Workspace } from "../../lib/types";
import { pageErrorMessage } from "../../lib/utils";
import { ProjectService } from "../../services/project-service";
import { Button } from "../ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogTrigger } from "../ui/dialog";
import { DialogHeading, FormField } from "../ui/dialog-form";
import { Input } from "../ui/input";
import { LocationSelect, locationToWorkspaceId, STANDALONE } from "./location-select";

export function ImportProjectDialog({
  trigger,
  onImportSuccess,
  workspaces,
  defaultWorkspaceId,
}: {
  trigger: React.ReactNode;
  onImportSuccess: () => void;
  workspaces: Workspace[];
  defaultWorkspaceId: string | null;
}) {
  const [open, setOpen] = React.useState(false);
  const [preview, setPreview] = React.useState<ProjectExport | null>(null);
  const [name, setName] = React.useState("");
  const [location, setLocation] = React.useState(STANDALONE);
  const [error, setError] = React.useState<string | null>(null);
  const [importing, setImporting] = React.useState(false);

  const reset = () => {
    setPreview(null);
    setName("");
    setLocation(defaultWorkspaceId ?? STANDALONE);
    setError(null);
  };

  const changeOpen = (value: boolean) => {
    setOpen(value);
    if (!value) reset();
  };

  const chooseFile = async (event: React.ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    setError(null);
    try {
      setPreview(await ProjectService.parseProjectImport(file));
      setName("");
    } catch (e) {
      console.log("File parsing error:", e);
      setError(pageErrorMessage(e, "Failed to parse file"));
      setPreview(null);
    }
  };

  const importProject = async () => {
    if (!preview) return;
    setError(null);
    setImporting(true);
    const trimmed = name.trim();
    try {
      const project = await ProjectService.importProject({
        project_export: preview,
        new_project_name: trimmed || undefined,
        workspace_id: locationToWorkspaceId(location),
      });
      console.log("Project imported successfully:", project.name);
      changeOpen(false);
      onImportSuccess();
    } catch (e) {
      console.error("Import error:", e);
      setError(pageErrorMessage(e, "Failed to import project"));
    } finally {
      setImporting(false);
    }
  };

  const defaultName = preview ? `${preview.project.name} (Imported)` : "";

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogTrigger asChild>{trigger}</DialogTrigger>
      <DialogContent className="sm:max-w-lg" onKeyDown={submitOnEnter(open && !!preview && !importing, () => void importProject())}>
        <DialogHeading icon={FolderOpenIcon} title="Import Project" />
        <DialogBody>
          {error && (
            <div className="border border-[#fa4d56]/30 bg-[#fa4d56]/10 p-3 text-sm text-[#fa4d56]" data-testid="import-error">
              {error}
            </div>
          )}
          <div className="grid gap-4">
            <FormField label="Select Project File" htmlFor="import-file" hint="Select a JSON file exported from Gleanary">
              <Input id="import-file" type="file" accept=".json" disabled={importing} onChange={(e) => void chooseFile(e)} />
            </FormField>
            {preview && (
              <>
                <div className="grid gap-2 border bg-card p-3 text-sm" data-testid="import-preview">
                  <div className="flex items-center gap-2 font-semibold">
                    <FileTextIcon className="size-4" /> Project Preview
                  </div>
                  <PreviewItem title="Original Name">{preview.project.name}</PreviewItem>
                  {preview.project.description && (
                    <PreviewItem title="Description" className="line-clamp-2">
                      {preview.project.description}
                    </PreviewItem>
                  )}
                  <div className="grid grid-cols-2 gap-2">
                    <PreviewItem title="Blocks">{preview.blocks.length}</PreviewItem>
                    <PreviewItem title="Connections">{preview.connections.length}</PreviewItem>
                  </div>
                  <PreviewItem title="Exported">{new Date(preview.exported_at).toLocaleString()}</PreviewItem>
                </div>
                <FormField
                  label="Project Name (optional)"
                  htmlFor="import-name"
                  hint={"Leave empty to use: " + (name.trim() || defaultName)}
                >
                  <Input
                    id="import-name"
                    placeholder={defaultName}
                    value={name}
                    disabled={importing}
                    onChange={(e) => setName(e.target.value)}
                  />
                </FormField>
                <FormField label="Project Location" htmlFor="import-location">
                  <LocationSelect
                    id="import-location"
                    value={location}
                    onChange={setLocation}
                    workspaces={workspaces}
                    disabled={importing}
                  />
                </FormField>
              </>
            )}
          </div>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" disabled={importing} onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button disabled={!preview || importing} onClick={() => void importProject()}>
            {importing ? (
              <>
                <span className="size-4 animate-spin rounded-full border-2 border-current border-t-transparent" />
                Importing...
              </>
            ) : (
              <>
                <UploadIcon /> Import Project
              </>
            )}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function PreviewItem({ title, className, children }: { title: string; className?: string; children: React.ReactNode }) {
  return (
    <div>
      <div className="text-xs text-muted-foreground">{title}</div>
      <div className={className}>{children}</div>
    </div>
  );
}
