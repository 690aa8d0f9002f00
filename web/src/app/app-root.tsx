import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { App } from "./app";
import { ThemeApplier } from "./components/theme-applier";

export function mountApp(element: HTMLElement): void {
  createRoot(element).render(
    <StrictMode>
      <BrowserRouter>
        <ThemeApplier />
        <App />
      </BrowserRouter>
    </StrictMode>,
  );
}
