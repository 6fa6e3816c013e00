import { CheckIcon } from "lucide-react";
import { COLOR_PALETTE, projectSwatchLabel, workspaceSwatchLabel } from "../../lib/palette";
import { cn } from "../../lib/utils";

// The eight swatches; project pickers also mark the chosen one with a check.
export function ColorPicker({
  value,
  onChange,
  kind,
  disabled,
}: {
  value: string;
  onChange: (color: string) => void;
  kind: "project" | "workspace";
  disabled?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-2">
      {COLOR_PALETTE.map((color) => {
        const chosen = value === color;
        return (
          <button
            key={color}
            type="button"
            disabled={disabled}
            aria-label={kind === "project" ? projectSwatchLabel(color) : workspaceSwatchLabel(color)}
            onClick={() => onChange(color)}
            className={cn(
              "flex size-7 items-center justify-center rounded-full border",
              color,
              chosen && "border-transparent ring-2 ring-primary ring-offset-2 ring-offset-background",
            )}
          >
            {kind === "project" && chosen && <CheckIcon className="size-4 text-white" />}
          </button>
        );
      })}
    </div>
  );
}
