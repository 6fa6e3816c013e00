import * as React from "react";
import type { Project } from "../../lib/types";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/alert-dialog";

// Open while `project` is set. The last project stays on screen during the closing fade.
export function DeleteProjectConfirmation({
  project,
  deleting,
  onCancel,
  onConfirm,
}: {
  project: Project | null;
  deleting: boolean;
  onCancel: () => void;
  onConfirm: (project: Project) => void;
}) {
  const [shown, setShown] = React.useState<Project | null>(project);
  React.useEffect(() => {
    if (project) setShown(project);
  }, [project]);

  return (
    <AlertDialog open={project !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>Delete project?</AlertDialogTitle>
          <AlertDialogDescription>
            {`This will permanently delete "${shown?.name ?? ""}". This action cannot be undone.`}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={deleting}>Cancel</AlertDialogCancel>
          <AlertDialogAction
            variant="destructive"
            disabled={deleting}
            onClick={() => project && onConfirm(project)}
          >
            {deleting ? "Deleting..." : "Delete project"}
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
