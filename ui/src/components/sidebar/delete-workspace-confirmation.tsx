import type { Workspace } from "../../lib/types";
import { AlertDialogAction } from "../ui/alert-dialog";
import { DeleteConfirmation } from "./delete-confirmation";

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
  return (
    <DeleteConfirmation
      target={workspace}
      title="Delete workspace?"
      describe={(name) => `Choose what should happen to projects inside "${name}".`}
      deleting={deleting}
      onCancel={onCancel}
    >
      {(pending) => (
        <>
          <AlertDialogAction variant="outline" disabled={pending} onClick={() => workspace && onConfirm(workspace, false)}>
            Keep projects
          </AlertDialogAction>
          <AlertDialogAction variant="destructive" disabled={pending} onClick={() => workspace && onConfirm(workspace, true)}>
            Delete projects too
          </AlertDialogAction>
        </>
      )}
    </DeleteConfirmation>
  );
}
