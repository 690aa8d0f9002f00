// Keeps a render error inside the part of the interface that raised it: the part shows the
// error text and a retry button while the frame and the navigation around it stay usable.
// The error itself is logged once, by the root's caught-error handler (`logRenderError`).
import { Component, type ErrorInfo, type ReactNode } from "react";
import { AlertTriangle, RotateCcw } from "lucide-react";
import { useT } from "../../lib/i18n/use-t";

type Scope = "app" | "page" | "view" | "dialog";

const TITLES: Record<Scope, string> = {
  app: "app.renderError.appTitle",
  page: "app.renderError.pageTitle",
  view: "app.renderError.viewTitle",
  dialog: "app.renderError.dialogTitle",
};

interface Props {
  // A change of this value (a new route or view) clears a shown error.
  resetKey?: unknown;
  // What failed: the whole interface, a routed page, a view inside a page, or a frame dialog.
  scope: Scope;
  children: ReactNode;
}

interface State {
  error: Error | null;
  resetKey: unknown;
}

export class RenderErrorBoundary extends Component<Props, State> {
  state: State = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return Object.is(props.resetKey, state.resetKey) ? null : { error: null, resetKey: props.resetKey };
  }

  private readonly retry = () => this.setState({ error: null });

  render(): ReactNode {
    if (!this.state.error) return this.props.children;
    return <RenderErrorPanel scope={this.props.scope} error={this.state.error} onRetry={this.retry} />;
  }
}

function RenderErrorPanel({ scope, error, onRetry }: { scope: Scope; error: Error; onRetry: () => void }) {
  const t = useT();
  return (
    <div className={`render-error render-error-${scope}`} role="alert" data-testid="render-error">
      <AlertTriangle size={20} className="render-error-icon" aria-hidden />
      <h3 className="render-error-title">{t(TITLES[scope])}</h3>
      <p className="render-error-text mono" data-testid="render-error-text">
        {error.message || String(error)}
      </p>
      <button type="button" className="btn btn-secondary btn-sm" onClick={onRetry} data-testid="render-error-retry">
        <RotateCcw size={14} /> {t("app.renderError.retry")}
      </button>
    </div>
  );
}

// The one place a caught render error is written to the console.
export function logRenderError(error: unknown, info: Pick<ErrorInfo, "componentStack">): void {
  console.error("[render error]", error, info.componentStack ?? "");
}
