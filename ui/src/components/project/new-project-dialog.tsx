import { FilePlus2Icon, LayoutGridIcon, type LucideIcon, PaletteIcon } from "lucide-react";
import * as React from "react";
import { invoke } from "../../lib/bridge";
import { DEFAULT_COLOR } from "../../lib/palette";
import { submitOnEnter } from "../../lib/form-keys";
import { TEMPLATES_URL } from "../../lib/settings";
import type { Workspace } from "../../lib/types";
import { Button } from "../ui/button";
import { Dialog, DialogBody, DialogContent, DialogTrigger } from "../ui/dialog";
import { ColorField, DialogHeading, FormField, FormFooter, NameField } from "../ui/dialog-form";
import { LocationSelect, locationToWorkspaceId, STANDALONE } from "./location-select";

export function NewProjectDialog({
  trigger,
  onProjectCreate,
  workspaces,
  defaultWorkspaceId,
}: {
  trigger: React.ReactNode;
  onProjectCreate: (name: string, color: string, workspaceId: string | null) => void;
  workspaces: Workspace[];
  defaultWorkspaceId: string | null;
}) {
  const defaultLocation = defaultWorkspaceId ?? STANDALONE;
  const [open, setOpen] = React.useState(false);
  const [step, setStep] = React.useState<"choose" | "form">("choose");
  const [name, setName] = React.useState("");
  const [color, setColor] = React.useState<string>(DEFAULT_COLOR);
  const [location, setLocation] = React.useState(defaultLocation);

  // While closed the location follows the sidebar's selection.
  React.useEffect(() => {
    if (!open) setLocation(defaultLocation);
  }, [open, defaultLocation]);

  // The old content stays through the closing animation, then the dialog starts over.
  React.useEffect(() => {
    if (open) return;
    const timer = window.setTimeout(() => {
      setStep("choose");
      setName("");
      setColor(DEFAULT_COLOR);
    }, 300);
    return () => window.clearTimeout(timer);
  }, [open]);

  const browseTemplates = async () => {
    try {
      console.log(await invoke<string>("open_templates_url"));
    } catch (error) {
      console.error("Failed to open templates URL:", error);
      window.open(TEMPLATES_URL, "_blank");
    }
  };

  const trimmed = name.trim();
  const create = () => {
    if (!trimmed) return;
    onProjectCreate(trimmed, color, locationToWorkspaceId(location));
    setOpen(false);
  };

  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogTrigger asChild>{trigger}</DialogTrigger>
      <DialogContent className="sm:max-w-md" onKeyDown={step === "form" ? submitOnEnter(open && !!trimmed, create) : undefined}>
        {step === "choose" ? (
          <>
            <DialogHeading title="Create New Project" description="Start from scratch or use a pre-built template." />
            <DialogBody className="grid grid-cols-2 gap-3">
              <StartChoice icon={FilePlus2Icon} title="Blank Project" text="Start with an empty canvas." onClick={() => setStep("form")} />
              <StartChoice
                icon={LayoutGridIcon}
                title="Browse Template"
                text="Browse pre-configured scraper."
                onClick={() => void browseTemplates()}
              />
            </DialogBody>
          </>
        ) : (
          <>
            <DialogHeading title="New Project" description="Enter the details for your new project." />
            <DialogBody>
              <NameField
                id="new-project-name"
                label="Project Name"
                autoFocus
                placeholder="e.g., E-commerce Product Analyzer"
                value={name}
                onChange={setName}
              />
              <FormField label="Project Location" htmlFor="new-project-location">
                <LocationSelect id="new-project-location" value={location} onChange={setLocation} workspaces={workspaces} />
              </FormField>
              <ColorField icon={PaletteIcon} label="Project Color" kind="project" value={color} onChange={setColor} />
            </DialogBody>
            <FormFooter leaveText="Back" onLeave={() => setStep("choose")} confirmText="Create Project" canConfirm={!!trimmed} onConfirm={create} />
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

function StartChoice({ icon: Icon, title, text, onClick }: { icon: LucideIcon; title: string; text: string; onClick: () => void }) {
  return (
    <Button variant="outline" className="h-auto flex-col gap-2 p-4 whitespace-normal" onClick={onClick}>
      <Icon className="size-6" />
      <span className="font-semibold">{title}</span>
      <span className="text-xs text-muted-foreground">{text}</span>
    </Button>
  );
}
