import * as React from "react";
import type { Workspace } from "../../lib/types";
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

export function DeleteWorkspaceConfirmation({
  workspace,
  deleting,
  onCancel,
  onConfirm,
}: {
  workspace: Workspace | null;
  deleting: boolean;
  onCancel: () => void;
  onConfirm: (workspace: Workspace, deleteProjects: boolean) => void;
}) {
  const [shown, setShown] = React.useState<Workspace | null>(workspace);
  React.useEffect(() => {
    if (workspace) setShown(workspace);
  }, [workspace]);

  return (
    <AlertDialog open={workspace !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>Delete workspace?</AlertDialogTitle>
          <AlertDialogDescription>
            {`Choose what should happen to projects inside "${shown?.name ?? ""}".`}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={deleting}>Cancel</AlertDialogCancel>
          <AlertDialogAction
            variant="outline"
            disabled={deleting}
            onClick={() => workspace && onConfirm(workspace, false)}
          >
            Keep projects
          </AlertDialogAction>
          <AlertDialogAction
            variant="destructive"
            disabled={deleting}
            onClick={() => workspace && onConfirm(workspace, true)}
          >
            Delete projects too
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
