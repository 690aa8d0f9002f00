import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The plain-browser build sends /api to the page's own origin; the development
// server forwards it to a backend on port 8000.
export default defineConfig({
  base: "/",
  plugins: [react()],
  server: {
    port: 5173,
    proxy: { "/api": "http://127.0.0.1:8000" },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    reportCompressedSize: false,
    manifest: true,
  },
});
