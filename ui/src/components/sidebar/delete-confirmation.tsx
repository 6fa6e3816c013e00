import * as React from "react";
import { useHeldWhileClosing } from "../../lib/held-while-closing";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/alert-dialog";

// Open while `target` is set. The last target's name stays on screen during the closing fade.
export function DeleteConfirmation<T extends { name: string }>({
  target,
  title,
  describe,
  deleting,
  onCancel,
  children,
}: {
  target: T | null;
  title: string;
  describe: (name: string) => string;
  deleting: boolean;
  onCancel: () => void;
  children: (pending: boolean) => React.ReactNode; // the confirming buttons after "Cancel"
}) {
  const [shown, setShown] = React.useState<T | null>(target);
  React.useEffect(() => {
    if (target) setShown(target);
  }, [target]);
  const pending = useHeldWhileClosing(deleting, target !== null);

  return (
    <AlertDialog open={target !== null} onOpenChange={(open) => !open && onCancel()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{title}</AlertDialogTitle>
          <AlertDialogDescription>{describe(shown?.name ?? "")}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={pending}>Cancel</AlertDialogCancel>
          {children(pending)}
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
