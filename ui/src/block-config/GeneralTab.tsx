import { useState } from "react";
import { Check, Palette, Plus, Tag, X } from "lucide-react";
import type { BlockConfig } from "../blocks/types";

export const SWATCHES = [
  "bg-[#fa4d56]",
  "bg-[#ff832b]",
  "bg-[#f1c21b]",
  "bg-[#42be65]",
  "bg-[#08bdba]",
  "bg-[#33b1ff]",
  "bg-[#4589ff]",
  "bg-[#0043ce]",
  "bg-[#a56eff]",
  "bg-[#8a3ffc]",
  "bg-[#ee5396]",
  "bg-[#d02670]",
  "bg-[#525252]",
  "bg-[#6f6f6f]",
  "bg-[#a8a8a8]",
];

// "bg-[#fa4d56]" -> "#fa4d56"
const hexOf = (cls: string) => cls.slice(4, -1);

interface GeneralTabProps {
  config: BlockConfig;
  set: (key: string, value: unknown) => void;
}

export function GeneralTab({ config, set }: GeneralTabProps) {
  const [tagInput, setTagInput] = useState("");
  const tags = Array.isArray(config.tags) ? (config.tags as string[]) : [];
  const candidate = tagInput.trim();
  const canAdd = candidate !== "" && !tags.includes(candidate);
  const addTag = () => {
    if (!canAdd) return;
    set("tags", [...tags, candidate]);
    setTagInput("");
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col gap-2">
        <span className="flex items-center gap-1.5 text-[13px] font-semibold">
          <Palette className="size-4" />
          Block Color
        </span>
        <div className="flex flex-wrap gap-2">
          {SWATCHES.map((cls) => {
            const chosen = config.color === cls;
            return (
              <button
                key={cls}
                type="button"
                aria-label={`Select color ${cls.slice(cls.indexOf("-") + 1)}`}
                className="flex size-7 items-center justify-center rounded-full"
                style={{ backgroundColor: hexOf(cls), boxShadow: chosen ? "0 0 0 2px #161616, 0 0 0 4px #f4f4f4" : undefined }}
                onClick={() => set("color", cls)}
              >
                {chosen && <Check className="size-4 text-white" />}
              </button>
            );
          })}
        </div>
        {config.color !== undefined && (
          <button type="button" className="self-start text-[12px] text-[#78a9ff] hover:underline" onClick={() => set("color", undefined)}>
            Reset to default
          </button>
        )}
      </div>
      <div className="flex flex-col gap-2">
        <span className="flex items-center gap-1.5 text-[13px] font-semibold">
          <Tag className="size-4" />
          Tags
        </span>
        <div className="flex gap-1.5">
          <input
            type="text"
            className="w-full border border-[#393939] bg-[#262626] px-2.5 py-1.5 text-[13px] focus:border-[#4589ff] focus:outline-none"
            placeholder="Add a tag..."
            value={tagInput}
            onChange={(e) => setTagInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addTag();
              }
            }}
          />
          <button
            type="button"
            aria-label="Add tag"
            disabled={!canAdd}
            className="inline-flex items-center border border-[#393939] px-2 hover:bg-[#393939] disabled:opacity-50"
            onClick={addTag}
          >
            <Plus className="size-4" />
          </button>
        </div>
        {tags.length > 0 && (
          <div className="flex flex-wrap gap-1.5">
            {tags.map((tag) => (
              <span key={tag} className="inline-flex items-center gap-1 bg-[#393939] px-2 py-0.5 text-[12px]">
                {tag}
                <button type="button" aria-label={`Remove tag ${tag}`} onClick={() => set("tags", tags.filter((t) => t !== tag))}>
                  <X className="size-3" />
                </button>
              </span>
            ))}
          </div>
        )}
        <p className="text-[11px] text-[#8d8d8d]">Tags help organize and categorize your blocks</p>
      </div>
    </div>
  );
}
