import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Later classes win over earlier ones of the same utility, so a caller's class overrides a
// component's base class.
export function cn(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}

export function capitalize(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The message of an error the page made itself; a rejected command is a plain string and
// so falls back to the caller's fixed text.
export function pageErrorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}
