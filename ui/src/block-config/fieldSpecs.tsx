import { Fragment, type ReactNode } from "react";
import type { BlockConfig } from "../blocks/types";
import { FolderField, NumberField, SelectField, SwitchField, TextField } from "./fields";

// What the form needs of the dialog: the working copy and the edits it can make.
export interface FormState {
  config: BlockConfig;
  set: (key: string, value: unknown) => void;
  urlLines: string;
  setUrlLines: (text: string) => void;
  textLines: string;
  setTextLines: (text: string) => void;
  pick: (key: string, title: string, failureText: string) => void;
  expandedColumns: Set<number>;
  setExpandedColumns: (next: Set<number>) => void;
  codeOpen: boolean;
  setCodeOpen: (open: boolean) => void;
}

// A help text may depend on what the block holds.
type Help = string | ((config: BlockConfig) => string);

type FieldShape =
  | { as: "text"; label: string; key: string; placeholder?: string; help?: Help; whenEmpty?: string }
  | { as: "number"; label: string; key: string; placeholder?: string; min?: number; max?: number }
  | { as: "switch"; label: string; key: string }
  | { as: "select"; label: string; key: string; fallback: string; options: [value: string, text: string][]; help?: Help }
  | {
      as: "folder";
      label: string;
      key: string;
      placeholder: string;
      help?: Help;
      pickTitle: string;
      failureText: string;
      browseText?: string;
      clearable?: boolean;
    }
  | { as: "custom"; render: (s: FormState) => ReactNode };

// One row of a kind's form; `shown` hides it for some configurations.
export type FieldSpec = FieldShape & { shown?: (config: BlockConfig) => boolean };

// `whenEmpty` is shown in place of an absent or empty value.
export const text = (label: string, key: string, placeholder?: string, help?: Help, whenEmpty?: string): FieldSpec => ({
  as: "text",
  label,
  key,
  placeholder,
  help,
  whenEmpty,
});
export const num = (label: string, key: string, placeholder?: string, range?: { min: number; max: number }): FieldSpec => ({
  as: "number",
  label,
  key,
  placeholder,
  ...range,
});
export const toggle = (label: string, key: string): FieldSpec => ({ as: "switch", label, key });
export const select = (
  label: string,
  key: string,
  fallback: string,
  options: [value: string, text: string][],
  help?: Help,
): FieldSpec => ({ as: "select", label, key, fallback, options, help });
export const folder = (
  label: string,
  key: string,
  placeholder: string,
  pickTitle: string,
  failureText: string,
  more: { help?: Help; browseText?: string; clearable?: boolean } = {},
): FieldSpec => ({ as: "folder", label, key, placeholder, pickTitle, failureText, ...more });
export const custom = (render: (s: FormState) => ReactNode): FieldSpec => ({ as: "custom", render });
export const onlyWhen = (shown: (config: BlockConfig) => boolean, spec: FieldSpec): FieldSpec => ({ ...spec, shown });

// Switches that read as on when absent.
const ON_WHEN_ABSENT = new Set(["clearFirst", "innerHtml", "absoluteUrls", "visible", "waitForCompletion", "includeHeaders"]);

export const switchOn = (config: BlockConfig, key: string) =>
  ON_WHEN_ABSENT.has(key) ? config[key] !== false : config[key] === true;

const helpText = (help: Help | undefined, config: BlockConfig) => (typeof help === "function" ? help(config) : help);

const isEmpty = (v: unknown) => v === undefined || v === null || v === "";

// A plain function, not a component: fields keep their focus across edits.
function renderField(spec: FieldSpec, s: FormState): ReactNode {
  const c = s.config;
  if (spec.shown && !spec.shown(c)) return false;
  switch (spec.as) {
    case "text":
      return (
        <TextField
          label={spec.label}
          value={spec.whenEmpty !== undefined && isEmpty(c[spec.key]) ? spec.whenEmpty : c[spec.key]}
          placeholder={spec.placeholder}
          help={helpText(spec.help, c)}
          onChange={(v) => s.set(spec.key, v)}
        />
      );
    case "number":
      return (
        <NumberField
          label={spec.label}
          value={c[spec.key]}
          placeholder={spec.placeholder}
          min={spec.min}
          max={spec.max}
          onChange={(v) => s.set(spec.key, v)}
        />
      );
    case "switch":
      return <SwitchField label={spec.label} checked={switchOn(c, spec.key)} onChange={(v) => s.set(spec.key, v)} />;
    case "select":
      return (
        <SelectField
          label={spec.label}
          value={c[spec.key]}
          fallback={spec.fallback}
          options={spec.options}
          help={helpText(spec.help, c)}
          onChange={(v) => s.set(spec.key, v)}
        />
      );
    case "folder":
      return (
        <FolderField
          label={spec.label}
          value={c[spec.key]}
          placeholder={spec.placeholder}
          help={helpText(spec.help, c)}
          browseText={spec.browseText}
          onPick={() => s.pick(spec.key, spec.pickTitle, spec.failureText)}
          onClear={spec.clearable ? () => s.set(spec.key, "") : undefined}
        />
      );
    case "custom":
      return spec.render(s);
  }
}

// Hidden rows keep their place so the rows after them are not built anew.
export function renderFields(specs: readonly FieldSpec[], s: FormState): ReactNode {
  if (specs.length === 1) return renderField(specs[0], s);
  return specs.map((spec, i) => <Fragment key={i}>{renderField(spec, s)}</Fragment>);
}
