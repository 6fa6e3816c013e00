import { useId } from "react";
import { FolderOpen, X } from "lucide-react";
import { readWholeNumber } from "./saveRules";

const inputClass =
  "w-full border border-[#393939] bg-[#262626] px-2.5 py-1.5 text-[13px] text-[#f4f4f4] placeholder:text-[#6f6f6f] focus:border-[#4589ff] focus:outline-none";

interface FieldProps {
  label?: string;
  help?: string;
  children: (id: string) => React.ReactNode;
}

export function Field({ label, help, children }: FieldProps) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1.5">
      {label && (
        <label htmlFor={id} className="text-[13px] font-semibold text-[#f4f4f4]">
          {label}
        </label>
      )}
      {children(id)}
      {help && <p className="text-[11px] text-[#8d8d8d]">{help}</p>}
    </div>
  );
}

interface TextProps {
  label: string;
  value: unknown;
  onChange: (value: string) => void;
  placeholder?: string;
  help?: string;
  mono?: boolean;
}

const textOf = (v: unknown) => (v === undefined || v === null ? "" : String(v));

export function TextField({ label, value, onChange, placeholder, help }: TextProps) {
  return (
    <Field label={label} help={help}>
      {(id) => (
        <input id={id} type="text" className={inputClass} value={textOf(value)} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </Field>
  );
}

export function TextAreaField({ label, value, onChange, placeholder, help, rows, mono }: TextProps & { rows: number }) {
  return (
    <Field label={label} help={help}>
      {(id) => (
        <textarea
          id={id}
          rows={rows}
          className={`${inputClass} resize-y ${mono ? "font-mono" : ""}`}
          value={textOf(value)}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Field>
  );
}

interface NumberProps {
  label: string;
  value: unknown;
  onChange: (value: number | undefined) => void;
  placeholder?: string;
  help?: string;
  min?: number;
  max?: number;
}

export function NumberField({ label, value, onChange, placeholder, help, min, max }: NumberProps) {
  return (
    <Field label={label} help={help}>
      {(id) => (
        <input
          id={id}
          type="number"
          className={inputClass}
          value={typeof value === "number" ? String(value) : textOf(value)}
          placeholder={placeholder}
          min={min}
          max={max}
          onChange={(e) => onChange(readWholeNumber(e.target.value))}
        />
      )}
    </Field>
  );
}

interface SwitchProps {
  label: string;
  checked: boolean;
  onChange: (value: boolean) => void;
  small?: boolean;
}

export function SwitchField({ label, checked, onChange, small }: SwitchProps) {
  const id = useId();
  return (
    <div className="flex items-center gap-2">
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={checked}
        className={`relative shrink-0 rounded-full transition-colors ${small ? "h-4 w-7" : "h-5 w-9"}`}
        style={{ backgroundColor: checked ? "#4589ff" : "#525252" }}
        onClick={() => onChange(!checked)}
      >
        <span
          className={`absolute top-0.5 rounded-full bg-white transition-transform ${small ? "size-3" : "size-4"}`}
          style={{ left: 2, transform: checked ? `translateX(${small ? 12 : 16}px)` : "none" }}
        />
      </button>
      <label htmlFor={id} className={`${small ? "text-[11px]" : "text-[13px]"} text-[#f4f4f4]`}>
        {label}
      </label>
    </div>
  );
}

interface SelectProps {
  label: string;
  value: unknown;
  fallback: string;
  options: [value: string, text: string][];
  onChange: (value: string) => void;
  help?: string;
}

export function SelectField({ label, value, fallback, options, onChange, help }: SelectProps) {
  const shown = value === undefined || value === null || value === "" ? fallback : String(value);
  return (
    <Field label={label} help={help}>
      {(id) => (
        <select id={id} className={`${inputClass} pr-8`} value={shown} onChange={(e) => onChange(e.target.value)}>
          {options.map(([v, text]) => (
            <option key={v} value={v}>
              {text}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

interface FolderProps {
  label: string;
  value: unknown;
  placeholder: string;
  help?: string;
  onPick: () => void;
  onClear?: () => void;
  browseText?: string;
}

export function FolderField({ label, value, placeholder, help, onPick, onClear, browseText }: FolderProps) {
  const folder = textOf(value);
  return (
    <Field label={label} help={help}>
      {(id) => (
        <div className="flex gap-1.5">
          <input id={id} type="text" readOnly className={inputClass} value={folder} placeholder={placeholder} />
          <SideButton label="Choose folder" className="gap-1.5 px-2.5 text-[13px]" onClick={onPick}>
            <FolderOpen className="size-4" />
            {browseText}
          </SideButton>
          {onClear && folder !== "" && (
            <SideButton label="Clear folder" className="px-2" onClick={onClear}>
              <X className="size-4" />
            </SideButton>
          )}
        </div>
      )}
    </Field>
  );
}

// A square button beside a field's input.
function SideButton({
  label,
  className,
  onClick,
  children,
}: {
  label: string;
  className: string;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      className={`inline-flex shrink-0 items-center border border-[#393939] bg-[#262626] hover:bg-[#393939] ${className}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function Note({ children }: { children: React.ReactNode }) {
  return <p className="text-[13px] text-[#c6c6c6]">{children}</p>;
}
