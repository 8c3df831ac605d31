import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

// A test-only page of the shared controls; it never ships in dist.
export default defineConfig({
  root: here,
  base: "/__gallery/",
  publicDir: fileURLToPath(new URL("../../public", import.meta.url)),
  plugins: [react(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL("../.gallery-dist", import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
});
