import { ring } from "./display";

export function ProgressRing({ progress, loopMode }: { progress: number; loopMode: boolean }) {
  const r = ring(progress, loopMode);
  return (
    <div className="relative size-8 shrink-0" title={r.tooltip} data-testid="progress-ring" data-loop={loopMode}>
      <div
        className={`absolute inset-0 rounded-full ${r.spinning ? "animate-spin" : ""}`}
        style={{ background: r.background }}
        data-testid="progress-ring-fill"
      />
      <div className="absolute inset-1 rounded-full bg-[#161616]" />
    </div>
  );
}
