import type { Workspace } from "../../lib/types";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../ui/select";

export const STANDALONE = "__standalone__";

export function locationToWorkspaceId(location: string): string | null {
  return location === STANDALONE ? null : location;
}

export function LocationSelect({
  id,
  value,
  onChange,
  workspaces,
  disabled,
}: {
  id?: string;
  value: string;
  onChange: (value: string) => void;
  workspaces: Workspace[];
  disabled?: boolean;
}) {
  return (
    <Select value={value} onValueChange={onChange} disabled={disabled}>
      <SelectTrigger id={id}>
        <SelectValue placeholder="Select project location" />
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={STANDALONE}>Standalone Project</SelectItem>
        {workspaces.map((w) => (
          <SelectItem key={w.id} value={w.id}>
            {w.name}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
