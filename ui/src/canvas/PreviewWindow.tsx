import type { CompiledCommand } from "../compiler/types";

interface PreviewWindowProps {
  commands: CompiledCommand[];
  availableCommands: string[];
  onClose: () => void;
  onExecute?: () => void;
}

export function PreviewWindow({ commands, availableCommands, onClose, onExecute }: PreviewWindowProps) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" data-testid="preview-window">
      <div
        className="flex w-[min(56rem,90vw)] flex-col gap-3 p-5 text-[#f4f4f4]"
        style={{ backgroundColor: "#262626", border: "1px solid #525252", maxHeight: "80vh" }}
      >
        <div className="flex items-center justify-between">
          <h2 className="text-base font-semibold">Generated Scrapper Commands</h2>
          <button type="button" aria-label="Close" className="px-2 text-lg leading-none hover:text-white" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-auto">
          <h3 className="mb-1 text-sm font-semibold">Commands to Execute ({commands.length})</h3>
          <pre data-testid="preview-commands" className="mb-4 overflow-auto bg-[#161616] p-3 text-[12px]">
            {JSON.stringify(commands, null, 2)}
          </pre>
          <h3 className="mb-1 text-sm font-semibold">Available Commands ({availableCommands.length})</h3>
          <div className="grid grid-cols-3 gap-1 text-[12px] text-[#c6c6c6]">
            {availableCommands.map((name) => (
              <span key={name} className="font-mono">
                {name}
              </span>
            ))}
          </div>
        </div>
        <div className="flex justify-end gap-2">
          <button type="button" className="h-8 border border-[#393939] px-3 text-[13px] hover:bg-[#393939]" onClick={onClose}>
            Close
          </button>
          <button
            type="button"
            className="h-8 bg-[#4589ff] px-3 text-[13px] text-white hover:bg-[#4589ff]/90 disabled:opacity-50"
            onClick={onExecute}
            disabled={!onExecute}
          >
            Execute Commands
          </button>
        </div>
      </div>
    </div>
  );
}
