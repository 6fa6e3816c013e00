import type { LucideIcon } from "lucide-react";
import type * as React from "react";
import { Button } from "./button";
import { ColorPicker } from "./color-picker";
import { DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";
import { Input } from "./input";
import { Label } from "./label";

// The pieces the page's form dialogs are built from.

export function DialogHeading({
  icon: Icon,
  title,
  description,
}: {
  icon?: LucideIcon;
  title: string;
  description?: React.ReactNode;
}) {
  return (
    <DialogHeader>
      {Icon ? (
        <DialogTitle className="flex items-center gap-2">
          <Icon className="size-5" />
          {` ${title}`}
        </DialogTitle>
      ) : (
        <DialogTitle>{title}</DialogTitle>
      )}
      {description !== undefined && <DialogDescription>{description}</DialogDescription>}
    </DialogHeader>
  );
}

export function FormField({
  label,
  htmlFor,
  hint,
  children,
}: {
  label: React.ReactNode;
  htmlFor?: string;
  hint?: string;
  children: React.ReactNode;
}) {
  return (
    <div className="grid gap-2">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
      {hint !== undefined && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

export function NameField({
  id,
  label,
  placeholder,
  value,
  onChange,
  autoFocus,
}: {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  autoFocus?: boolean;
}) {
  return (
    <FormField label={label} htmlFor={id}>
      <Input id={id} placeholder={placeholder} value={value} autoFocus={autoFocus} onChange={(e) => onChange(e.target.value)} />
    </FormField>
  );
}

export function ColorField({
  icon: Icon,
  label,
  kind,
  value,
  onChange,
}: {
  icon: LucideIcon;
  label: string;
  kind: "project" | "workspace";
  value: string;
  onChange: (color: string) => void;
}) {
  return (
    <FormField
      label={
        <>
          <Icon className="size-4" />
          {` ${label}`}
        </>
      }
    >
      <ColorPicker kind={kind} value={value} onChange={onChange} />
    </FormField>
  );
}

// An outline button that leaves, and the main one, off while the form is not complete.
export function FormFooter({
  leaveText,
  onLeave,
  confirmText,
  canConfirm,
  onConfirm,
}: {
  leaveText: string;
  onLeave: () => void;
  confirmText: string;
  canConfirm: boolean;
  onConfirm: () => void;
}) {
  return (
    <DialogFooter>
      <Button variant="outline" onClick={onLeave}>
        {leaveText}
      </Button>
      <Button disabled={!canConfirm} onClick={onConfirm}>
        {confirmText}
      </Button>
    </DialogFooter>
  );
}
