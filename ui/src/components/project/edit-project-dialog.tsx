import { PaletteIcon } from "lucide-react";
import * as React from "react";
import { submitOnEnter } from "../../lib/form-keys";
import type { Project, UpdateProjectRequest } from "../../lib/types";
import { Dialog, DialogBody, DialogContent } from "../ui/dialog";
import { ColorField, DialogHeading, FormField, FormFooter, NameField } from "../ui/dialog-form";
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
      <DialogContent className="sm:max-w-md" onKeyDown={submitOnEnter(open && !!trimmed, save)}>
        <DialogHeading title="Edit Project" description={`Update the details for "${project.name}".`} />
        <DialogBody>
          <NameField id="edit-project-name" label="Project Name" placeholder="Enter project name" value={name} onChange={setName} />
          <FormField label="Status" htmlFor="edit-project-status">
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
          </FormField>
          <ColorField icon={PaletteIcon} label="Project Color" kind="project" value={color} onChange={setColor} />
        </DialogBody>
        <FormFooter leaveText="Cancel" onLeave={() => changeOpen(false)} confirmText="Save Changes" canConfirm={!!trimmed} onConfirm={save} />
      </DialogContent>
    </Dialog>
  );
}
