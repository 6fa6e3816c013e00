import { PlusIcon, UploadIcon } from "lucide-react";
import { Button } from "../ui/button";

// "New" and "Import"; their dialogs open from here.
export function ProjectCreationButtons() {
  return (
    <div className="grid grid-cols-2 gap-2">
      <Button variant="outline" size="sm">
        <PlusIcon /> New
      </Button>
      <Button variant="outline" size="sm">
        <UploadIcon /> Import
      </Button>
    </div>
  );
}
