import {
  BookmarkIcon,
  ChromeIcon,
  CookieIcon,
  FolderIcon,
  HistoryIcon,
  type LucideIcon,
  RefreshCwIcon,
  Trash2Icon,
} from "lucide-react";
import * as React from "react";
import type { BrowserSessionInfo } from "../../lib/types";
import { cn, pageErrorMessage } from "../../lib/utils";
import { BrowserService } from "../../services/browser-service";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter } from "../ui/dialog";
import { DialogHeading } from "../ui/dialog-form";
import { Separator } from "../ui/separator";

const CLEAR_QUESTION =
  "Are you sure you want to clear the browser session? This will remove all cookies, history, and saved login data.";

// What the profile is asked to hold, shown only once it exists.
const PROFILE_PARTS: [icon: LucideIcon, label: string, key: string][] = [
  [CookieIcon, "Cookies:", "has_cookies"],
  [HistoryIcon, "History:", "has_history"],
  [BookmarkIcon, "Bookmarks:", "has_bookmarks"],
];

function Flag({ on, yes, no }: { on: boolean; yes: string; no: string }) {
  return <Badge variant={on ? "default" : "secondary"}>{on ? yes : no}</Badge>;
}

export function BrowserSettingsDialog({
  isOpen,
  onOpenChange,
}: {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const [info, setInfo] = React.useState<BrowserSessionInfo | null>(null);
  const [busy, setBusy] = React.useState(false);
  const [error, setError] = React.useState<string | null>(null);
  const [headless, setHeadless] = React.useState(() => BrowserService.getHeadless());

  const load = React.useCallback(async () => {
    setError(null);
    try {
      setInfo(await BrowserService.getBrowserSessionInfo());
    } catch (e) {
      setError(pageErrorMessage(e, "Failed to load session info"));
    }
  }, []);

  React.useEffect(() => {
    if (isOpen) void load();
  }, [isOpen, load]);

  const refresh = async () => {
    setBusy(true);
    await load();
    setBusy(false);
  };

  const toggleHeadless = () => {
    const next = !headless;
    setHeadless(next);
    BrowserService.setHeadless(next);
  };

  // An action on the profile, then the information read anew.
  const act = async (action: () => Promise<unknown>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      await load();
    } catch (e) {
      setError(pageErrorMessage(e, fallback));
    } finally {
      setBusy(false);
    }
  };

  const openSession = () => act(() => BrowserService.openBrowserSession(), "Failed to open browser");

  const clearSession = async () => {
    if (!window.confirm(CLEAR_QUESTION)) return;
    await act(() => BrowserService.clearBrowserSession(), "Failed to clear session");
  };

  const exists = info?.profile_exists === "true";

  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-[448px]">
        <DialogHeading
          icon={ChromeIcon}
          title="Browser Settings"
          description="Manage your persistent browser session for web scraping projects. Login to websites once and maintain session across all scraping runs."
        />
        <DialogBody>
          {error && (
            <div className="bg-[#fa4d56]/10 p-3 text-sm text-[#fa4d56]" data-testid="browser-error">
              {error}
            </div>
          )}
          <div className="grid gap-2 text-sm" data-testid="session-status">
            <div className="flex items-center justify-between">
              <span className="font-semibold">Session Status</span>
              <Button variant="ghost" size="icon" className="size-7" disabled={busy} onClick={() => void refresh()} aria-label="Refresh">
                <RefreshCwIcon className={cn(busy && "animate-spin")} />
              </Button>
            </div>
            <div className="flex items-center justify-between">
              <span>Profile Directory:</span>
              <Flag on={exists} yes="Exists" no="Not Created" />
            </div>
            {exists &&
              PROFILE_PARTS.map(([Icon, label, key]) => (
                <div key={key} className="flex items-center justify-between">
                  <span className="flex items-center gap-2">
                    <Icon className="size-4" />
                    {` ${label}`}
                  </span>
                  <Flag on={info?.[key] === "true"} yes="Available" no="None" />
                </div>
              ))}
          </div>
          <Separator />
          <div className="grid gap-2 text-sm">
            <span className="font-semibold">Behavior</span>
            <div className="flex items-center justify-between">
              <span>Headless mode</span>
              <button
                type="button"
                aria-pressed={headless}
                aria-label="Headless mode"
                data-testid="headless-switch"
                onClick={toggleHeadless}
                className={cn(
                  "relative h-[24px] w-[44px] rounded-full transition-colors",
                  headless ? "bg-[#42be65]" : "bg-[#525252]",
                )}
              >
                <span
                  className={cn(
                    "absolute top-[2px] left-[2px] size-[20px] rounded-full bg-[#f4f4f4] transition-transform",
                    headless && "translate-x-[20px]",
                  )}
                />
              </button>
            </div>
            <p className="text-xs text-muted-foreground">When enabled, runs will not show a browser window.</p>
          </div>
          <Separator />
          {info && (
            <div className="grid gap-1 text-sm">
              <span className="flex items-center gap-2 font-semibold">
                <FolderIcon className="size-4" /> Session Location
              </span>
              <span className="break-all text-xs text-muted-foreground">{info.user_data_path}</span>
            </div>
          )}
          <Separator />
          <div className="grid gap-2 text-sm">
            <span className="font-semibold">Actions</span>
            <Button variant="outline" disabled={busy} onClick={() => void openSession()}>
              <ChromeIcon /> Open Browser Session
            </Button>
            <Button variant="destructive" disabled={busy || !exists} onClick={() => void clearSession()}>
              <Trash2Icon /> Clear Session Data
            </Button>
          </div>
          <div className="border border-[#4589ff]/30 bg-[#4589ff]/10 p-3 text-xs text-[#4589ff]">
            <strong>Tip:</strong> Open the browser session to login to websites manually. All your logins will be saved and
            reused automatically in scraping projects.
          </div>
        </DialogBody>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Close
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
