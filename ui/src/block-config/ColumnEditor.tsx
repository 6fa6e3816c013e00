import { ChevronDown, ChevronRight, Plus, X } from "lucide-react";
import { SelectField, SwitchField, TextAreaField, TextField } from "./fields";

type Column = Record<string, unknown>;

interface ColumnEditorProps {
  columns: Column[];
  onChange: (columns: Column[]) => void;
  expanded: Set<number>;
  setExpanded: (next: Set<number>) => void;
}

const ATTRIBUTES: [string, string][] = [
  ["text", "Text Content"],
  ["html", "HTML Content"],
  ["value", "Value Attribute"],
  ["href", "Link (href)"],
  ["src", "Source (src)"],
  ["title", "Title Attribute"],
  ["alt", "Alt Text"],
  ["data-*", "Custom Data Attribute"],
];

const str = (v: unknown) => (v === undefined || v === null ? "" : String(v));

export function ColumnEditor({ columns, onChange, expanded, setExpanded }: ColumnEditorProps) {
  const update = (i: number, key: string, value: unknown) =>
    onChange(columns.map((col, j) => (j === i ? { ...col, [key]: value } : col)));

  const add = () => {
    onChange([...columns, { name: `Column ${columns.length + 1}`, selector: "", attribute: "text" }]);
    setExpanded(new Set([...expanded, columns.length]));
  };

  // Rows after the removed one move up by one, and so do their expanded marks.
  const remove = (i: number) => {
    onChange(columns.filter((_, j) => j !== i));
    const next = new Set<number>();
    for (const k of expanded) if (k < i) next.add(k);
    else if (k > i) next.add(k - 1);
    setExpanded(next);
  };

  const toggle = (i: number) => {
    const next = new Set(expanded);
    if (next.has(i)) next.delete(i);
    else next.add(i);
    setExpanded(next);
  };

  const anyExpanded = columns.some((_, i) => expanded.has(i));

  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <span className="text-[13px] font-semibold text-[#f4f4f4]">Columns</span>
        {columns.length > 0 && <span className="bg-[#393939] px-1.5 text-[11px] text-[#c6c6c6]">{columns.length}</span>}
        <div className="ml-auto flex gap-1.5">
          {columns.length > 1 && (
            <button
              type="button"
              className="h-7 px-2 text-[12px] text-[#c6c6c6] hover:bg-[#393939]"
              onClick={() => setExpanded(anyExpanded ? new Set() : new Set(columns.map((_, i) => i)))}
            >
              {anyExpanded ? "Collapse all" : "Expand all"}
            </button>
          )}
          <button
            type="button"
            className="inline-flex h-7 items-center gap-1 border border-[#393939] px-2 text-[12px] hover:bg-[#393939]"
            onClick={add}
          >
            <Plus className="size-3.5" />
            Add Column
          </button>
        </div>
      </div>
      {columns.length === 0 && (
        <p className="text-[12px] text-[#8d8d8d]">No columns defined. Click "Add Column" to start.</p>
      )}
      {columns.map((col, i) => {
        const open = expanded.has(i);
        const isJs = col.isJs === true;
        return (
          <div key={i} className="border border-[#393939]" data-column={i}>
            <div
              role="button"
              tabIndex={0}
              className="flex cursor-pointer items-center gap-2 px-2 py-1.5 hover:bg-[#2d2d2d]"
              onClick={() => toggle(i)}
            >
              {open ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
              <span className="text-[13px]">{str(col.name) || `Column ${i + 1}`}</span>
              <span className="text-[11px] text-[#8d8d8d]">{str(col.attribute)}</span>
              {str(col.selector) !== "" && (
                <code className="max-w-[120px] truncate bg-[#393939] px-1 text-[11px]">{str(col.selector)}</code>
              )}
              <button
                type="button"
                aria-label="Remove column"
                className="ml-auto p-0.5 hover:bg-[#393939]"
                onClick={(e) => {
                  e.stopPropagation();
                  remove(i);
                }}
              >
                <X className="size-3.5" />
              </button>
            </div>
            {open && (
              <div className="flex flex-col gap-2 border-t border-[#393939] p-2">
                <TextField label="Name" value={col.name} placeholder="Column name" onChange={(v) => update(i, "name", v)} />
                <SelectField label="Extract" value={col.attribute} fallback="text" options={ATTRIBUTES} onChange={(v) => update(i, "attribute", v)} />
                <div className="flex items-center justify-between">
                  <span className="text-[13px] font-semibold">Selector</span>
                  <SwitchField small label="JS mode" checked={isJs} onChange={(v) => update(i, "isJs", v)} />
                </div>
                <TextAreaField
                  label=""
                  rows={2}
                  mono={isJs}
                  value={col.selector}
                  placeholder={isJs ? "return el.querySelector('.price')?.textContent" : "CSS selector relative to row"}
                  onChange={(v) => update(i, "selector", v)}
                />
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
