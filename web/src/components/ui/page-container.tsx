import type { ReactNode } from "react";

export function PageContainer({ children, fullBleed = false, className = "" }: { children: ReactNode; fullBleed?: boolean; className?: string }) {
  return <div className={`page-container ${fullBleed ? "page-container-bleed" : ""} ${className}`.trim()}>{children}</div>;
}
