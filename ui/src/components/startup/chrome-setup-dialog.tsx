import { ChromeIcon, CircleAlertIcon, CircleCheckBigIcon, DownloadIcon } from "lucide-react";
import * as React from "react";
import { CHROME_DOWNLOAD_URL } from "../../lib/settings";
import type { ChromeDriverInstallationInfo, ChromeInfo } from "../../lib/types";
import { pageErrorMessage } from "../../lib/utils";
import { ChromeService } from "../../services/chrome-service";
import { Alert, AlertDescription } from "../ui/alert";
import { Button } from "../ui/button";
import { Dialog, DialogBody, DialogContent } from "../ui/dialog";
import { DialogHeading } from "../ui/dialog-form";
import { Progress } from "../ui/progress";

type Step = "checking" | "chrome-missing" | "chromedriver-setup" | "downloading" | "complete";

const GREEN = "text-[#42be65]";

export function ChromeSetupDialog({
  open,
  onOpenChange,
  onSetupComplete,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSetupComplete: () => void;
}) {
  const [step, setStep] = React.useState<Step>("checking");
  const [chromeInfo, setChromeInfo] = React.useState<ChromeInfo | null>(null);
  const [driverInfo, setDriverInfo] = React.useState<ChromeDriverInstallationInfo | null>(null);
  const [downloading, setDownloading] = React.useState(false);
  const [progress, setProgress] = React.useState(0);
  const [error, setError] = React.useState<string | null>(null);

  const runCheck = React.useCallback(async () => {
    setError(null);
    setStep("checking");
    console.log("Checking Chrome installation...");
    let chrome: ChromeInfo;
    try {
      chrome = await ChromeService.detectChromeInstallation();
    } catch (e) {
      console.error("Error in Chrome detection:", e);
      setError(pageErrorMessage(e, "Failed to check Chrome installation"));
      setStep("chrome-missing");
      return;
    }
    console.log("Chrome detection result:", chrome);
    setChromeInfo(chrome);
    if (!chrome.is_installed) {
      console.log("Chrome not installed, showing chrome-missing step");
      setStep("chrome-missing");
      return;
    }
    console.log("Chrome detected, checking ChromeDriver...");
    try {
      const driver = await ChromeService.getChromeDriverInstallationInfo();
      console.log("ChromeDriver info:", driver);
      setDriverInfo(driver);
      if (!driver.is_installed || driver.needs_update) {
        console.log("ChromeDriver needs setup");
        setStep("chromedriver-setup");
      } else {
        console.log("ChromeDriver already installed and up to date");
        setStep("complete");
      }
    } catch (e) {
      console.error("Error checking ChromeDriver info:", e);
      setStep("chromedriver-setup");
      setError("ChromeDriver check failed: " + pageErrorMessage(e, "Unknown error"));
    }
  }, []);

  React.useEffect(() => {
    if (open) void runCheck();
  }, [open, runCheck]);

  const download = async () => {
    setDownloading(true);
    setProgress(0);
    setError(null);
    setStep("downloading");
    // The bar climbs in uneven steps and rests at 90 until the answer arrives.
    let shown = 0;
    const timer = window.setInterval(() => {
      if (shown >= 90) {
        window.clearInterval(timer);
        shown = 90;
      } else {
        shown += Math.random() * 15;
      }
      setProgress(shown);
    }, 200);
    try {
      let ok: unknown;
      try {
        ok = await ChromeService.downloadChromeDriverForChrome();
      } finally {
        window.clearInterval(timer);
        setProgress(100);
      }
      if (ok !== true) throw new Error("Failed to download ChromeDriver");
      setStep("complete");
      window.setTimeout(onSetupComplete, 1000);
    } catch (e) {
      setError(pageErrorMessage(e, "Failed to download ChromeDriver"));
      setStep("chromedriver-setup");
    } finally {
      setDownloading(false);
    }
  };

  const driverInstalled = driverInfo?.is_installed === true;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeading
          icon={ChromeIcon}
          title="Chrome Setup"
          description="Gleanary requires Google Chrome and ChromeDriver to function properly."
        />
        <DialogBody>
          {error && (
            <Alert variant="destructive" data-testid="setup-error">
              <CircleAlertIcon />
              <AlertDescription>{error}</AlertDescription>
            </Alert>
          )}
          {step === "checking" && (
            <div className="flex flex-col items-center gap-3 py-6">
              <ChromeIcon className="size-8 animate-spin" />
              <p>Checking Chrome installation...</p>
            </div>
          )}
          {step === "chrome-missing" && (
            <div className="grid gap-4">
              <Alert variant="destructive">
                <CircleAlertIcon />
                <AlertDescription>
                  Google Chrome is not installed on your system. Gleanary requires Chrome to function properly.
                </AlertDescription>
              </Alert>
              <p className="text-sm">Please download and install Google Chrome from the official website:</p>
              <Button variant="outline" className="w-full" onClick={() => window.open(CHROME_DOWNLOAD_URL, "_blank")}>
                <ChromeIcon /> Download Google Chrome
              </Button>
              <div className="flex gap-2">
                <Button className="flex-1" onClick={() => void runCheck()}>
                  Check Again
                </Button>
                <Button variant="outline" className="flex-1" onClick={() => onOpenChange(false)}>
                  Skip for Now
                </Button>
              </div>
            </div>
          )}
          {step === "chromedriver-setup" && (
            <div className="grid gap-4">
              <div className="flex items-center gap-2 text-sm">
                <CircleCheckBigIcon className={`size-4 ${GREEN}`} />
                <span>{"Chrome detected: " + (chromeInfo?.version ?? "")}</span>
              </div>
              <Alert>
                <DownloadIcon />
                <AlertDescription>
                  {driverInstalled
                    ? "ChromeDriver needs to be updated to match your Chrome version."
                    : "ChromeDriver needs to be downloaded to match your Chrome version."}
                </AlertDescription>
              </Alert>
              <p className="text-sm text-muted-foreground">
                Gleanary will automatically download the correct ChromeDriver version for your Chrome installation.
              </p>
              <Button className="w-full" disabled={downloading} onClick={() => void download()}>
                <DownloadIcon /> {driverInstalled ? "Update ChromeDriver" : "Download ChromeDriver"}
              </Button>
            </div>
          )}
          {step === "downloading" && (
            <div className="grid gap-3 py-2">
              <div className="flex items-center gap-2">
                <DownloadIcon className="size-5 animate-pulse" />
                <span>Downloading ChromeDriver...</span>
              </div>
              <Progress value={progress} />
              <p className="text-center text-sm text-muted-foreground">
                {progress < 100 ? `${Math.round(progress)}% complete` : "Finalizing setup..."}
              </p>
            </div>
          )}
          {step === "complete" && (
            <div className="grid gap-4">
              <div className="flex items-center gap-2">
                <CircleCheckBigIcon className={`size-5 ${GREEN}`} />
                <span>Setup complete!</span>
              </div>
              <Alert>
                <CircleCheckBigIcon className={GREEN} />
                <AlertDescription>
                  Chrome and ChromeDriver are properly configured. Gleanary is ready to use.
                </AlertDescription>
              </Alert>
              <Button className="w-full" onClick={onSetupComplete}>
                Continue to Application
              </Button>
            </div>
          )}
        </DialogBody>
      </DialogContent>
    </Dialog>
  );
}
