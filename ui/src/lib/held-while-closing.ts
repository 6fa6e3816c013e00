import * as React from "react";

// A confirmation closes the moment its action starts, and the action may be over before the
// closing fade is: once pending has been seen, it stays until the confirmation opens again,
// so the fading dialog never shows its buttons enabled again.
export function useHeldWhileClosing(pending: boolean, open: boolean): boolean {
  const [held, setHeld] = React.useState(false);
  React.useEffect(() => {
    if (open) setHeld(false);
    else if (pending) setHeld(true);
  }, [pending, open]);
  return pending || (held && !open);
}
