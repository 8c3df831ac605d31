import type { ReactNode } from "react";

export interface FieldProps {
  label: ReactNode;
  helper?: ReactNode;
  children: ReactNode;
}

// A wrapping label, so pressing the label text focuses the control inside.
export function Field({ label, helper, children }: FieldProps) {
  return (
    <label className="grid grid-cols-[minmax(0,1fr)] gap-2 text-sm font-heading text-foreground">
      <span>{label}</span>
      {children}
      {helper !== undefined && helper !== null && <small className="opacity-70">{helper}</small>}
    </label>
  );
}
