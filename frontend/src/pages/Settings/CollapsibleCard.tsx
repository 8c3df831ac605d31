import { CaretDown } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { Card } from "../../components/ui/Card";
import { cn } from "../../components/ui/cn";

export interface CollapsibleCardProps {
  title: ReactNode;
  meta?: ReactNode;
  badge?: ReactNode;
  leading?: ReactNode;
  open: boolean;
  onToggle: () => void;
  openLabel: string;
  closeLabel: string;
  children?: ReactNode;
}

export function CollapsibleCard({ title, meta, badge, leading, open, onToggle, openLabel, closeLabel, children }: CollapsibleCardProps) {
  return (
    <Card className="settings-section collapsible-card">
      <button type="button" className="collapsible-summary" aria-expanded={open} onClick={onToggle}>
        <span className="collapsible-summary-copy">
          {leading}
          <span className="status-copy">
            <strong>{title}</strong>
            {meta}
          </span>
        </span>
        <span className="collapsible-summary-meta">
          {badge}
          <span className="collapsible-summary-action">
            {open ? closeLabel : openLabel}
            <CaretDown size={20} weight="bold" aria-hidden="true" className={cn(open && "rotate-180")} />
          </span>
        </span>
      </button>
      {open ? <div className="collapsible-body">{children}</div> : null}
    </Card>
  );
}
