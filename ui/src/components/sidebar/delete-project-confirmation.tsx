import type { Project } from "../../lib/types";
import { AlertDialogAction } from "../ui/alert-dialog";
import { DeleteConfirmation } from "./delete-confirmation";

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
  return (
    <DeleteConfirmation
      target={project}
      title="Delete project?"
      describe={(name) => `This will permanently delete "${name}". This action cannot be undone.`}
      deleting={deleting}
      onCancel={onCancel}
    >
      {(pending) => (
        <AlertDialogAction variant="destructive" disabled={pending} onClick={() => project && onConfirm(project)}>
          {pending ? "Deleting..." : "Delete project"}
        </AlertDialogAction>
      )}
    </DeleteConfirmation>
  );
}
