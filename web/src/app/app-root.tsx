import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { logRenderError, RenderErrorBoundary } from "../components/ui/render-error-boundary";
import { App } from "./app";
import { ThemeApplier } from "./components/theme-applier";

export function mountApp(element: HTMLElement): void {
  createRoot(element, { onCaughtError: logRenderError }).render(
    <StrictMode>
      <BrowserRouter>
        <ThemeApplier />
        <RenderErrorBoundary scope="app">
          <App />
        </RenderErrorBoundary>
      </BrowserRouter>
    </StrictMode>,
  );
}
