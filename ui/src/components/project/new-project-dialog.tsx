import { FilePlus2Icon, LayoutGridIcon, PaletteIcon } from "lucide-react";
import * as React from "react";
import { invoke } from "../../lib/bridge";
import { DEFAULT_COLOR } from "../../lib/palette";
import { TEMPLATES_URL } from "../../lib/settings";
import type { Workspace } from "../../lib/types";
import { Button } from "../ui/button";
import { ColorPicker } from "../ui/color-picker";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "../ui/dialog";
import { Input } from "../ui/input";
import { Label } from "../ui/label";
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
      <DialogContent className="sm:max-w-md">
        {step === "choose" ? (
          <>
            <DialogHeader>
              <DialogTitle>Create New Project</DialogTitle>
              <DialogDescription>Start from scratch or use a pre-built template.</DialogDescription>
            </DialogHeader>
            <div className="grid grid-cols-2 gap-3">
              <Button variant="outline" className="h-auto flex-col gap-2 p-4 whitespace-normal" onClick={() => setStep("form")}>
                <FilePlus2Icon className="size-6" />
                <span className="font-semibold">Blank Project</span>
                <span className="text-xs text-muted-foreground">Start with an empty canvas.</span>
              </Button>
              <Button variant="outline" className="h-auto flex-col gap-2 p-4 whitespace-normal" onClick={() => void browseTemplates()}>
                <LayoutGridIcon className="size-6" />
                <span className="font-semibold">Browse Template</span>
                <span className="text-xs text-muted-foreground">Browse pre-configured scraper.</span>
              </Button>
            </div>
          </>
        ) : (
          <>
            <DialogHeader>
              <DialogTitle>New Project</DialogTitle>
              <DialogDescription>Enter the details for your new project.</DialogDescription>
            </DialogHeader>
            <div className="grid gap-4">
              <div className="grid gap-2">
                <Label htmlFor="new-project-name">Project Name</Label>
                <Input
                  id="new-project-name"
                  placeholder="e.g., E-commerce Product Analyzer"
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              </div>
              <div className="grid gap-2">
                <Label htmlFor="new-project-location">Project Location</Label>
                <LocationSelect id="new-project-location" value={location} onChange={setLocation} workspaces={workspaces} />
              </div>
              <div className="grid gap-2">
                <Label>
                  <PaletteIcon className="size-4" /> Project Color
                </Label>
                <ColorPicker kind="project" value={color} onChange={setColor} />
              </div>
            </div>
            <DialogFooter>
              <Button variant="outline" onClick={() => setStep("choose")}>
                Back
              </Button>
              <Button disabled={!trimmed} onClick={create}>
                Create Project
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
