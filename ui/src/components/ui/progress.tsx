import * as ProgressPrimitive from "@radix-ui/react-progress";
import * as React from "react";
import { cn } from "../../lib/utils";

// The fill is shifted left by (100 - value) percent; a value just over 100 for one tick is
// drawn as it is.
export function Progress({
  className,
  value,
  ...props
}: React.ComponentProps<typeof ProgressPrimitive.Root>) {
  const shown = value ?? 0;
  return (
    <ProgressPrimitive.Root
      className={cn("relative h-2 w-full overflow-hidden rounded-full bg-primary/20", className)}
      value={Math.min(Math.max(shown, 0), 100)}
      {...props}
    >
      <ProgressPrimitive.Indicator
        className="h-full w-full flex-1 bg-primary transition-all"
        style={{ transform: `translateX(${shown - 100}%)` }}
      />
    </ProgressPrimitive.Root>
  );
}
