import { defineConfig, searchForWorkspaceRoot, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The boot module loads the application module itself; a preload hint lets the browser
// fetch it (and what it imports) alongside the boot module instead of after it.
function preloadApplicationModule(): Plugin {
  return {
    name: "preload-application-module",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const bundle = ctx.bundle ?? {};
        const app = Object.values(bundle).find((c) => c.type === "chunk" && c.name === "app-root");
        if (!app || app.type !== "chunk") return html;
        const entry = (f: string) => {
          const chunk = bundle[f];
          return chunk?.type === "chunk" && chunk.isEntry;
        };
        const files = [app.fileName, ...app.imports.filter((f) => !entry(f))];
        const links = files.map((f) => `<link rel="modulepreload" crossorigin href="/${f}">`).join("\n    ");
        return html.replace("</head>", `  ${links}\n  </head>`);
      },
    },
  };
}

// The plain-browser build sends /api to the page's own origin; the development server
// forwards it to a backend on port 8000 (scripts/dev-backend.sh), under that backend's own
// address, which is the only Host it answers.
export default defineConfig({
  base: "/",
  plugins: [react(), preloadApplicationModule()],
  server: {
    port: 5173,
    proxy: { "/api": { target: "http://127.0.0.1:8000", changeOrigin: true } },
    // The item catalog and the tag table live in the repository's shared-data/, which the backend
    // reads too.
    fs: { allow: [searchForWorkspaceRoot(process.cwd()), "../shared-data"] },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    reportCompressedSize: false,
    manifest: true,
  },
});
