import * as React from "react";

export function StartupGate({ children }: { children: React.ReactNode }) {
  return <>{children}</>;
}
