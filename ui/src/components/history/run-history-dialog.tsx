import { CircleAlertIcon, CircleCheckBigIcon, CircleXIcon, ClockIcon, HistoryIcon } from "lucide-react";
import * as React from "react";
import { formatDuration, successRate } from "../../lib/duration";
import type { RunRecord } from "../../lib/types";
import { capitalize } from "../../lib/utils";
import { ProjectService } from "../../services/project-service";
import { Badge } from "../ui/badge";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../ui/dialog";

const STATUS_LOOK: Record<string, { icon: React.ReactNode; badge: string }> = {
  success: {
    icon: <CircleCheckBigIcon className="size-4 text-[#42be65]" />,
    badge: "text-[#42be65] bg-[#42be65]/20 border-[#42be65]/30",
  },
  failed: {
    icon: <CircleXIcon className="size-4 text-[#fa4d56]" />,
    badge: "text-[#fa4d56] bg-[#fa4d56]/20 border-[#fa4d56]/30",
  },
  running: {
    icon: <ClockIcon className="size-4 text-[#4589ff]" />,
    badge: "text-[#4589ff] bg-[#4589ff]/20 border-[#4589ff]/30",
  },
  cancelled: {
    icon: <CircleAlertIcon className="size-4 text-[#f1c21b]" />,
    badge: "text-[#f1c21b] bg-[#f1c21b]/20 border-[#f1c21b]/30",
  },
};

const TRIGGER_LOOK: Record<string, string> = {
  manual: "text-[#c6c6c6] bg-[#525252]/20 border-[#525252]/30",
  scheduled: "text-[#a56eff] bg-[#a56eff]/20 border-[#a56eff]/30",
  api: "text-[#4589ff] bg-[#4589ff]/20 border-[#4589ff]/30",
};

function StatusCell({ status }: { status: string }) {
  const look = STATUS_LOOK[status];
  return (
    <div className="flex items-center gap-2">
      {look?.icon}
      {look ? (
        <Badge variant="outline" className={look.badge}>
          {capitalize(status)}
        </Badge>
      ) : (
        <Badge variant="secondary">{capitalize(status)}</Badge>
      )}
    </div>
  );
}

export function RunHistoryDialog({
  isOpen,
  onOpenChange,
  projectName,
  projectId,
}: {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  projectName: string;
  projectId: string;
}) {
  const [runs, setRuns] = React.useState<RunRecord[]>([]);

  React.useEffect(() => {
    if (!isOpen || !projectId) return;
    ProjectService.getProjectRunHistory(projectId).then(setRuns, (error) => {
      console.error("Failed to load run history:", error);
      setRuns([]);
    });
  }, [isOpen, projectId]);

  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] sm:max-w-[1152px]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <HistoryIcon className="size-5" /> {"Run History - " + projectName}
          </DialogTitle>
          <DialogDescription>
            View and manage all previous scraper runs for this project. Download results or rerun with the same
            configuration.
          </DialogDescription>
        </DialogHeader>
        <div className="flex shrink-0 items-center gap-3 text-sm text-muted-foreground" data-testid="history-summary">
          <span>{`${runs.length} total runs`}</span>
          {runs.length > 0 && (
            <>
              <span className="h-4 w-px bg-border" />
              <span>{`Success rate: ${successRate(runs.map((r) => r.status))}%`}</span>
            </>
          )}
        </div>
        <div className="h-[50vh] min-h-0 overflow-auto border">
          <table className="w-full text-sm" data-testid="history-table">
            <thead className="sticky top-0 bg-card text-left">
              <tr>
                <th className="w-[100px] p-2 font-medium">Status</th>
                <th className="p-2 font-medium">Run ID</th>
                <th className="p-2 font-medium">Date & Time</th>
                <th className="p-2 font-medium">Trigger</th>
                <th className="p-2 font-medium">Duration</th>
              </tr>
            </thead>
            <tbody>
              {runs.length === 0 ? (
                <tr>
                  <td colSpan={5} className="p-8 text-center">
                    <div className="flex flex-col items-center gap-2 text-muted-foreground">
                      <HistoryIcon className="size-8" />
                      <span className="font-semibold">No runs found</span>
                      <span className="text-xs">This project hasn't been run yet</span>
                    </div>
                  </td>
                </tr>
              ) : (
                runs.map((run) => {
                  const time = new Date(run.timestamp);
                  return (
                    <tr key={run.id} className="border-t" data-testid="history-row">
                      <td className="p-2">
                        <StatusCell status={run.status} />
                      </td>
                      <td className="p-2 font-mono text-xs">{run.id}</td>
                      <td className="p-2">
                        <div>{time.toLocaleDateString()}</div>
                        <div className="text-xs text-muted-foreground">
                          {time.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" })}
                        </div>
                      </td>
                      <td className="p-2">
                        <Badge
                          variant="outline"
                          className={TRIGGER_LOOK[run.trigger_type]}
                        >
                          {capitalize(run.trigger_type)}
                        </Badge>
                        {run.schedule_name && (
                          <div className="text-xs text-muted-foreground">{run.schedule_name}</div>
                        )}
                      </td>
                      <td className="p-2" data-testid="history-duration">
                        {formatDuration(run.duration ?? 0)}
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </table>
        </div>
      </DialogContent>
    </Dialog>
  );
}
