import { useCallback, useEffect, useState } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { Settings2, Wrench, X } from "lucide-react";
import { blockKindOf } from "../blocks/kinds";
import { focusFirstField, submitOnEnter } from "../lib/form-keys";
import { shownText } from "../lib/shown-text";
import type { BlockConfig } from "../blocks/types";
import { ConfigurationForm, type FormState } from "./ConfigurationForm";
import { GeneralTab } from "./GeneralTab";
import { buildSavedConfig, checkBlockConfig } from "./saveRules";

// Opens the shell's folder picker; resolves to the chosen path, or null when cancelled.
export type PickFolder = (title: string) => Promise<string | null>;

export interface BlockConfigDialogProps {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  blockId: string;
  blockType: string;
  blockTitle: string;
  currentConfig: BlockConfig;
  onSave: (blockId: string, config: BlockConfig) => void;
  pickFolder: PickFolder;
}

type TabName = "Configuration" | "General";

const linesOf = (v: unknown) => (Array.isArray(v) ? v.join("\n") : "");

export function BlockConfigDialog(props: BlockConfigDialogProps) {
  const { isOpen, currentConfig, blockId, blockType } = props;
  const [config, setConfig] = useState<BlockConfig>(currentConfig);
  const [urlLines, setUrlLines] = useState(linesOf(currentConfig.urls));
  const [textLines, setTextLines] = useState(linesOf(currentConfig.texts));
  // These three outlive a closing of the dialog, also when it reopens for another block.
  const [tab, setTab] = useState<TabName>("Configuration");
  const [expandedColumns, setExpandedColumns] = useState<Set<number>>(new Set());
  const [codeOpen, setCodeOpen] = useState(true);

  useEffect(() => {
    if (!isOpen) return;
    setConfig(currentConfig);
    setUrlLines(linesOf(currentConfig.urls));
    setTextLines(linesOf(currentConfig.texts));
  }, [isOpen, currentConfig]);

  const set = useCallback((key: string, value: unknown) => setConfig((c) => ({ ...c, [key]: value })), []);

  const pick = useCallback(
    async (key: string, title: string, failureText: string) => {
      try {
        const folder = await props.pickFolder(title);
        if (folder !== null && folder !== undefined) set(key, folder);
      } catch (error) {
        console.error(failureText, error);
      }
    },
    [props.pickFolder, set],
  );

  const save = () => {
    const kind = blockKindOf(blockId);
    const failure = checkBlockConfig(kind, config, urlLines, textLines);
    if (failure) {
      window.alert(failure);
      return;
    }
    props.onSave(blockId, buildSavedConfig(kind, config, urlLines, textLines));
    props.onOpenChange(false);
  };

  const form: FormState = {
    config,
    set,
    urlLines,
    setUrlLines,
    textLines,
    setTextLines,
    pick: (key, title, failureText) => void pick(key, title, failureText),
    expandedColumns,
    setExpandedColumns,
    codeOpen,
    setCodeOpen,
  };

  const tabButton = (name: TabName, Icon: typeof Wrench) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === name}
      className="flex h-full flex-1 items-center justify-center gap-1.5 text-[13px]"
      style={tab === name ? { backgroundColor: "#4589ff", color: "#fff" } : { color: "#c6c6c6" }}
      onClick={() => setTab(name)}
    >
      <Icon className="size-4" />
      {name}
    </button>
  );

  return (
    <Dialog.Root open={isOpen} onOpenChange={props.onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay fixed inset-0 z-50 bg-black/50" />
        <Dialog.Content
          data-testid="block-config-dialog"
          onOpenAutoFocus={focusFirstField}
          onKeyDown={submitOnEnter(isOpen, save)}
          className="dialog-content fixed top-1/2 left-1/2 z-50 flex w-[calc(100%-2rem)] max-w-[672px] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 border border-[#393939] bg-[#262626] p-6 text-[#f4f4f4] shadow-lg"
          style={{ maxHeight: "90vh" }}
        >
          <div className="flex shrink-0 flex-col gap-1.5 pr-6">
            <Dialog.Title className="flex items-center gap-2 text-base font-semibold whitespace-nowrap">
              Configure Block: {blockType}
              <span className="min-w-0 truncate bg-[#393939] px-2 py-0.5 text-[11px] font-normal">{shownText(props.blockTitle)}</span>
            </Dialog.Title>
            <Dialog.Description className="text-[13px] text-[#c6c6c6]">
              Set up the parameters for this {blockType.replace(/-/g, " ")} block.
            </Dialog.Description>
          </div>
          <div role="tablist" className="flex h-10 shrink-0 bg-[#393939]">
            {tabButton("Configuration", Wrench)}
            {tabButton("General", Settings2)}
          </div>
          <div className="flex min-h-0 flex-col gap-4 overflow-y-auto pr-1" style={{ maxHeight: "55vh" }} role="tabpanel">
            {tab === "Configuration" ? <ConfigurationForm kind={blockType} s={form} /> : <GeneralTab config={config} set={set} />}
          </div>
          <div className="flex shrink-0 justify-end gap-2">
            <button
              type="button"
              className="h-9 border border-[#393939] px-4 text-[13px] hover:bg-[#393939]"
              onClick={() => props.onOpenChange(false)}
            >
              Cancel
            </button>
            <button type="button" className="h-9 bg-[#4589ff] px-4 text-[13px] text-white hover:bg-[#4589ff]/90" onClick={save}>
              Save Configuration
            </button>
          </div>
          <Dialog.Close className="absolute top-4 right-4 opacity-70 hover:opacity-100">
            <X className="size-4" />
            <span className="sr-only">Close</span>
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
