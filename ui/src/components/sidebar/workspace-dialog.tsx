import { FolderIcon } from "lucide-react";
import * as React from "react";
import { useProject } from "../../context/project-context";
import { submitOnEnter } from "../../lib/form-keys";
import { DEFAULT_COLOR } from "../../lib/palette";
import type { Workspace } from "../../lib/types";
import { Dialog, DialogBody, DialogContent } from "../ui/dialog";
import { ColorField, DialogHeading, FormFooter, NameField } from "../ui/dialog-form";

export function WorkspaceDialog({
  open,
  onOpenChange,
  workspace,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  workspace: Workspace | null; // none: a new workspace
}) {
  const { createWorkspace, updateWorkspace } = useProject();
  const [name, setName] = React.useState("");
  const [color, setColor] = React.useState<string>(DEFAULT_COLOR);
  const [saving, setSaving] = React.useState(false);

  React.useEffect(() => {
    if (!open) return;
    setName(workspace?.name ?? "");
    setColor(workspace?.color ?? DEFAULT_COLOR);
  }, [open, workspace]);

  const trimmed = name.trim();

  const canSave = open && !!trimmed && !saving;

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    const result = workspace
      ? await updateWorkspace(workspace.id, { name: trimmed, color })
      : await createWorkspace({ name: trimmed, color });
    setSaving(false);
    onOpenChange(false);
    // The provider only logs a failure; without this the user would see no sign of it.
    if (!result) alert(workspace ? "Failed to update workspace" : "Failed to create workspace");
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md" onKeyDown={submitOnEnter(canSave, () => void save())}>
        <DialogHeading
          title={workspace ? "Edit Workspace" : "New Workspace"}
          description="Workspaces group related projects. Projects can also stay standalone."
        />
        <DialogBody>
          <NameField id="workspace-name" label="Workspace Name" placeholder="e.g., Client Research" value={name} onChange={setName} />
          <ColorField icon={FolderIcon} label="Workspace Color" kind="workspace" value={color} onChange={setColor} />
        </DialogBody>
        <FormFooter
          leaveText="Cancel"
          onLeave={() => onOpenChange(false)}
          confirmText={workspace ? "Save Workspace" : "Create Workspace"}
          canConfirm={canSave}
          onConfirm={() => void save()}
        />
      </DialogContent>
    </Dialog>
  );
}
