import type { ReactNode } from "react";

// Stands in for a page until that page is built; the frame around it is real.
export function PagePlaceholder({ name, title, children }: { name: string; title: string; children?: ReactNode }) {
  return (
    <div className="stack" data-testid={`page-${name}`}>
      {children}
      <div className="empty-state">
        <h2 className="font-heading text-xl">{title}</h2>
      </div>
    </div>
  );
}
