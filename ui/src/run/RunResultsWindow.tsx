import { CircleCheck, CircleX } from "lucide-react";
import { commandsExecutedCell, copyDataText, copyText, durationCell, executionLogOf } from "./display";
import type { RunResults } from "./types";

interface RunResultsWindowProps {
  results: RunResults;
  onClose: () => void;
}

const footerButton = "inline-flex h-8 items-center border border-[#393939] bg-[#393939] px-3 text-[13px] hover:bg-[#4c4c4c]";

function Cell({ caption, children, testId }: { caption: string; children: React.ReactNode; testId: string }) {
  return (
    <div>
      <div className="text-[11px] text-[#8d8d8d]">{caption}</div>
      <div className="flex items-center gap-1.5 text-[13px]" data-testid={testId}>
        {children}
      </div>
    </div>
  );
}

// Opens when a run is over; only its own buttons close it.
export function RunResultsWindow({ results, onClose }: RunResultsWindowProps) {
  const ok = results.success;
  const Icon = ok ? CircleCheck : CircleX;
  const colour = ok ? "#42be65" : "#fa4d56";
  const log = executionLogOf(results);
  const copy = () => copyText(copyDataText(results.data)).catch((error) => console.error("Failed to copy data:", error));

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" data-testid="run-results-window">
      <div className="flex max-h-[80vh] w-full max-w-[896px] flex-col border border-[#525252] bg-[#262626] text-[#f4f4f4]">
        <div className="flex items-center gap-2 border-b border-[#393939] px-5 py-3">
          <Icon className="size-5" style={{ color: colour }} />
          <h2 className="flex-1 text-base font-semibold" data-testid="run-results-title">
            Scraper Execution {ok ? "Completed" : "Failed"}
          </h2>
          <button type="button" className="px-2 text-lg leading-none text-[#c6c6c6] hover:text-white" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="flex-1 space-y-4 overflow-y-auto px-5 py-4">
          <div className="grid grid-cols-2 gap-3 bg-[#1c1c1c] p-3">
            <Cell caption="Status" testId="result-status">
              <Icon className="size-4" style={{ color: colour }} />
              {ok ? "Success" : "Failed"}
            </Cell>
            <Cell caption="Duration" testId="result-duration">
              {durationCell(results)}
            </Cell>
            <Cell caption="Commands Executed" testId="result-commands">
              {commandsExecutedCell(results)}
            </Cell>
            <Cell caption="Timestamp" testId="result-timestamp">
              {results.timestamp}
            </Cell>
          </div>
          {results.message !== "" && (
            <div>
              <div className="mb-1 text-[12px] text-[#c6c6c6]">Message</div>
              <div
                className="border-l-4 px-3 py-2 text-[13px]"
                style={{ borderColor: colour, color: colour, backgroundColor: `${colour}1a` }}
                data-testid="result-message"
              >
                {results.message}
              </div>
            </div>
          )}
          {log && (
            <div>
              <div className="mb-1 text-[12px] text-[#c6c6c6]">Execution Log</div>
              <div className="max-h-[240px] overflow-y-auto bg-[#161616] p-2 font-mono text-[11px]" data-testid="result-log">
                {log.map((line, i) => (
                  <div key={i} className="whitespace-pre-wrap">
                    {line}
                  </div>
                ))}
              </div>
            </div>
          )}
        </div>
        <div className="flex items-center justify-end gap-2 border-t border-[#393939] px-5 py-3">
          <button type="button" className={footerButton} onClick={onClose} data-testid="result-close">
            Close
          </button>
          {results.data !== null && results.data !== undefined && (
            <button type="button" className={footerButton} onClick={copy} data-testid="result-copy">
              Copy Data
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
