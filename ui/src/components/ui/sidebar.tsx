import { PanelLeftIcon } from "lucide-react";
import * as React from "react";
import { cn } from "../../lib/utils";
import { Button } from "./button";

const SIDEBAR_COOKIE_NAME = "sidebar_state";
const SIDEBAR_COOKIE_MAX_AGE = 60 * 60 * 24 * 7;

interface SidebarContextValue {
  open: boolean;
  setOpen: (open: boolean) => void;
  toggleSidebar: () => void;
}

const SidebarContext = React.createContext<SidebarContextValue | null>(null);

export function useSidebar(): SidebarContextValue {
  const context = React.useContext(SidebarContext);
  if (!context) throw new Error("useSidebar must be used within a SidebarProvider.");
  return context;
}

// Starts expanded on every start; the cookie is written for each change and never read.
export function SidebarProvider({ children }: { children: React.ReactNode }) {
  const [open, setOpenState] = React.useState(true);

  const setOpen = React.useCallback((value: boolean) => {
    setOpenState(value);
    document.cookie = `${SIDEBAR_COOKIE_NAME}=${value}; path=/; max-age=${SIDEBAR_COOKIE_MAX_AGE}`;
  }, []);

  const toggleSidebar = React.useCallback(() => {
    setOpenState((current) => {
      const next = !current;
      document.cookie = `${SIDEBAR_COOKIE_NAME}=${next}; path=/; max-age=${SIDEBAR_COOKIE_MAX_AGE}`;
      return next;
    });
  }, []);

  React.useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "b" && (event.metaKey || event.ctrlKey)) {
        event.preventDefault();
        toggleSidebar();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [toggleSidebar]);

  const value = React.useMemo(() => ({ open, setOpen, toggleSidebar }), [open, setOpen, toggleSidebar]);
  return (
    <SidebarContext.Provider value={value}>
      <div data-slot="sidebar-wrapper" className="flex h-full min-h-svh w-full">
        {children}
      </div>
    </SidebarContext.Provider>
  );
}

export function Sidebar({ children }: { children: React.ReactNode }) {
  const { open } = useSidebar();
  return (
    <div data-slot="sidebar" data-state={open ? "expanded" : "collapsed"} className="group peer text-sidebar-foreground">
      {/* Holds the sidebar's width in the row while it is expanded. */}
      <div
        className={cn("relative bg-transparent transition-[width] duration-200 ease-linear", open ? "w-64" : "w-0")}
      />
      <div
        className={cn(
          "fixed inset-y-0 z-10 flex h-svh w-64 transition-[left] duration-200 ease-linear",
          open ? "left-0" : "-left-64",
        )}
      >
        <div className="flex h-full w-full flex-col border-r bg-sidebar">{children}</div>
      </div>
    </div>
  );
}

export function SidebarRail() {
  const { toggleSidebar } = useSidebar();
  return (
    <button
      data-slot="sidebar-rail"
      aria-label="Toggle Sidebar"
      title="Toggle Sidebar"
      tabIndex={-1}
      onClick={toggleSidebar}
      className="absolute inset-y-0 -right-2 z-20 w-4 cursor-w-resize transition-all ease-linear after:absolute after:inset-y-0 after:left-1/2 after:w-[2px] hover:after:bg-sidebar-border"
    />
  );
}

export function SidebarTrigger({ className }: { className?: string }) {
  const { toggleSidebar } = useSidebar();
  return (
    <Button variant="ghost" size="icon" className={cn("size-7", className)} onClick={toggleSidebar}>
      <PanelLeftIcon />
      <span className="sr-only">Toggle Sidebar</span>
    </Button>
  );
}

export function SidebarInset({ children }: { children: React.ReactNode }) {
  return (
    <main className="relative flex h-svh w-full min-w-0 flex-1 flex-col overflow-hidden bg-background">
      {children}
    </main>
  );
}
