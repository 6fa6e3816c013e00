import { statusColors } from "./display";
import type { StepTag } from "./types";

export function StepTagChip({ tag }: { tag: StepTag }) {
  const { color, text } = statusColors(tag.status);
  return (
    <span
      className="max-w-[192px] truncate border px-1.5 py-0.5 text-[11px]"
      style={{ color: text, backgroundColor: `${color}1a`, borderColor: `${color}4d` }}
      title={tag.label}
      data-testid="step-tag"
      data-status={tag.status}
    >
      {tag.label}
    </span>
  );
}
