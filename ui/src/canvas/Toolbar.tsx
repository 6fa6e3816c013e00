import { Eraser, MousePointer2, Play, Save, ZoomIn, ZoomOut } from "lucide-react";
import { zoomPercent } from "./view";
import { useZoomReadout, type ZoomReadout } from "./zoomReadout";

interface ToolbarProps {
  zoom: number;
  onRun?: () => void;
  runControls?: React.ReactNode;
  onSave: () => void;
  onPreview: () => void;
  onZoomIn: () => void;
  onZoomOut: () => void;
  onResetZoom: () => void;
  onClear: () => void;
  saveError: string | null;
}

const button =
  "inline-flex h-8 shrink-0 items-center whitespace-nowrap gap-1.5 border border-[#393939] bg-[#262626] px-3 text-[13px] text-[#f4f4f4] hover:bg-[#393939] disabled:opacity-50";
const iconButton =
  "inline-flex h-8 min-w-8 items-center justify-center border border-[#393939] bg-[#262626] px-2 text-[13px] text-[#f4f4f4] hover:bg-[#393939]";

export function Toolbar(props: ToolbarProps) {
  return (
    // Wraps rather than pushing the zoom and clear buttons out of a narrow window.
    <div className="flex flex-wrap items-center gap-2 border-b border-[#393939] p-2.5" data-testid="canvas-toolbar">
      {props.runControls ?? (
        <button type="button" className={button} onClick={props.onRun} disabled={!props.onRun}>
          <Play className="size-4" />
          Run
        </button>
      )}
      <button type="button" className={button} onClick={props.onSave}>
        <Save className="size-4" />
        Save
      </button>
      <button type="button" className={button} onClick={props.onPreview}>
        <MousePointer2 className="size-4" />
        Preview Commands
      </button>
      {props.saveError !== null && (
        <span role="alert" data-testid="save-error" className="truncate text-[12px] text-[#fa4d56]" title={props.saveError}>
          Canvas not saved: {props.saveError}
        </span>
      )}
      <div className="ml-auto flex shrink-0 items-center gap-1">
        <button type="button" className={iconButton} title="Zoom in (Ctrl++)" aria-label="Zoom in" onClick={props.onZoomIn}>
          <ZoomIn className="size-4" />
        </button>
        <button type="button" className={iconButton} title="Zoom out (Ctrl+-)" aria-label="Zoom out" onClick={props.onZoomOut}>
          <ZoomOut className="size-4" />
        </button>
        <button
          type="button"
          className={iconButton}
          title="Reset zoom (Ctrl+0)"
          data-testid="zoom-percent"
          onClick={props.onResetZoom}
        >
          {zoomPercent(props.zoom)}
        </button>
        <button
          type="button"
          aria-label="Clear canvas"
          className="inline-flex h-8 min-w-8 items-center justify-center border border-[#fa4d56] bg-[#fa4d56]/10 px-2 text-[#fa4d56] hover:bg-[#fa4d56]/20"
          onClick={props.onClear}
        >
          <Eraser className="size-4" />
        </button>
      </div>
    </div>
  );
}

// The toolbar showing the zoom as it steps.
export function LiveZoomToolbar({ readout, ...props }: Omit<ToolbarProps, "zoom"> & { readout: ZoomReadout }) {
  return <Toolbar zoom={useZoomReadout(readout)} {...props} />;
}
