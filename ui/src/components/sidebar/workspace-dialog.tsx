import { FolderIcon } from "lucide-react";
import * as React from "react";
import { useProject } from "../../context/project-context";
import { DEFAULT_COLOR } from "../../lib/palette";
import type { Workspace } from "../../lib/types";
import { Button } from "../ui/button";
import { ColorPicker } from "../ui/color-picker";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../ui/dialog";
import { Input } from "../ui/input";
import { Label } from "../ui/label";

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

  React.useEffect(() => {
    if (!open) return;
    setName(workspace?.name ?? "");
    setColor(workspace?.color ?? DEFAULT_COLOR);
  }, [open, workspace]);

  const trimmed = name.trim();

  const save = async () => {
    if (!trimmed) return;
    const result = workspace
      ? await updateWorkspace(workspace.id, { name: trimmed, color })
      : await createWorkspace({ name: trimmed, color });
    onOpenChange(false);
    // The provider only logs a failure; without this the user would see no sign of it.
    if (!result) alert(workspace ? "Failed to update workspace" : "Failed to create workspace");
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{workspace ? "Edit Workspace" : "New Workspace"}</DialogTitle>
          <DialogDescription>Workspaces group related projects. Projects can also stay standalone.</DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid gap-2">
            <Label htmlFor="workspace-name">Workspace Name</Label>
            <Input
              id="workspace-name"
              placeholder="e.g., Client Research"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <div className="grid gap-2">
            <Label>
              <FolderIcon className="size-4" /> Workspace Color
            </Label>
            <ColorPicker kind="workspace" value={color} onChange={setColor} />
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={!trimmed} onClick={() => void save()}>
            {workspace ? "Save Workspace" : "Create Workspace"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
