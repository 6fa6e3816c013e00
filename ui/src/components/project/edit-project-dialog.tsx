import { PaletteIcon } from "lucide-react";
import * as React from "react";
import type { Project, UpdateProjectRequest } from "../../lib/types";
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
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../ui/select";

const STATUSES = [
  ["draft", "Draft"],
  ["active", "Active"],
  ["completed", "Completed"],
  ["archived", "Archived"],
] as const;

export function EditProjectDialog({
  open,
  onOpenChange,
  project,
  onProjectUpdate,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  project: Project;
  onProjectUpdate: (projectId: string, request: Required<Pick<UpdateProjectRequest, "name" | "color" | "status">>) => void;
}) {
  const [name, setName] = React.useState(project.name);
  const [status, setStatus] = React.useState(project.status);
  const [color, setColor] = React.useState(project.color);

  const resetFields = React.useCallback(() => {
    setName(project.name);
    setStatus(project.status);
    setColor(project.color);
  }, [project]);

  React.useEffect(resetFields, [resetFields]);

  const changeOpen = (value: boolean) => {
    if (!value) resetFields();
    onOpenChange(value);
  };

  const trimmed = name.trim();
  const save = () => {
    if (!trimmed) return;
    onProjectUpdate(project.id, { name: trimmed, color, status });
    onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Edit Project</DialogTitle>
          <DialogDescription>{`Update the details for "${project.name}".`}</DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid gap-2">
            <Label htmlFor="edit-project-name">Project Name</Label>
            <Input
              id="edit-project-name"
              placeholder="Enter project name"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <div className="grid gap-2">
            <Label htmlFor="edit-project-status">Status</Label>
            <Select value={status} onValueChange={setStatus}>
              <SelectTrigger id="edit-project-status">
                <SelectValue placeholder="Select status" />
              </SelectTrigger>
              <SelectContent>
                {STATUSES.map(([value, label]) => (
                  <SelectItem key={value} value={value}>
                    {label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="grid gap-2">
            <Label>
              <PaletteIcon className="size-4" /> Project Color
            </Label>
            <ColorPicker kind="project" value={color} onChange={setColor} />
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button disabled={!trimmed} onClick={save}>
            Save Changes
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
