import * as React from "react";
import { ChromeService } from "../../services/chrome-service";

// Only a machine without Chrome or a current driver needs the set-up dialog.
const ChromeSetupDialog = React.lazy(() =>
  import("./chrome-setup-dialog").then((m) => ({ default: m.ChromeSetupDialog })),
);

// Shows the application only once Chrome and a current driver are in place.
export function StartupGate({ children }: { children: React.ReactNode }) {
  const [checkingChrome, setCheckingChrome] = React.useState(true);
  const [showSetupDialog, setShowSetupDialog] = React.useState(false);
  const [chromeReady, setChromeReady] = React.useState(false);

  React.useEffect(() => {
    const check = async () => {
      setCheckingChrome(true);
      try {
        const chrome = await ChromeService.detectChromeInstallation();
        if (!chrome.is_installed) {
          setShowSetupDialog(true);
        } else {
          const driver = await ChromeService.getChromeDriverInstallationInfo();
          if (!driver.is_installed || driver.needs_update) setShowSetupDialog(true);
          else setChromeReady(true);
        }
      } catch (error) {
        console.error("Error checking Chrome setup:", error);
        setShowSetupDialog(true);
      }
      setCheckingChrome(false);
    };
    void check();
  }, []);

  const onSetupComplete = React.useCallback(async () => {
    setShowSetupDialog(false);
    setChromeReady(true);
    try {
      const paths = await ChromeService.debugAppDataPaths();
      console.log("App data paths debug info:\n" + paths);
      const driverPath = await ChromeService.getChromeDriverInstallationPath();
      console.log("ChromeDriver installation: " + driverPath);
    } catch (error) {
      console.error("Failed to get debug info:", error);
    }
    console.log("Starting ChromeDriver service...");
    try {
      const result = await ChromeService.ensureChromeDriverRunning();
      console.log("ChromeDriver service result: " + result);
    } catch (error) {
      console.error("Failed to start ChromeDriver:", error);
      alert("Failed to start ChromeDriver: " + String(error));
    }
  }, []);

  if (checkingChrome) {
    return (
      <div className="flex h-full w-full flex-col items-center justify-center gap-4" data-testid="startup-checking">
        <div className="size-8 animate-spin rounded-full border-2 border-primary border-t-transparent" />
        <p className="text-muted-foreground">Checking Chrome setup...</p>
      </div>
    );
  }
  if (chromeReady) return <>{children}</>;
  return (
    <div className="flex h-full w-full flex-col items-center justify-center gap-2" data-testid="startup-setup">
      <h1 className="text-2xl font-bold">Chrome Setup Required</h1>
      <p className="text-muted-foreground">Setting up Chrome and ChromeDriver...</p>
      <React.Suspense>
        <ChromeSetupDialog
          open={showSetupDialog}
          onOpenChange={(open) => setShowSetupDialog(open)}
          onSetupComplete={() => void onSetupComplete()}
        />
      </React.Suspense>
    </div>
  );
}
