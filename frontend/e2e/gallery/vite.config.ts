import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTexts } from "../../scripts/start-texts.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));

// Every page of this folder is built, so a test bench is one more HTML file.
const pages = Object.fromEntries(
  readdirSync(here)
    .filter((file) => file.endsWith(".html"))
    .map((file) => [file.slice(0, -".html".length), join(here, file)]),
);

// A test-only page of the shared controls; it never ships in dist.
export default defineConfig({
  root: here,
  base: "/__gallery/",
  publicDir: fileURLToPath(new URL("../../public", import.meta.url)),
  plugins: [react(), tailwindcss(), startTexts({ root: fileURLToPath(new URL("../..", import.meta.url)), split: false })],
  build: {
    outDir: fileURLToPath(new URL("../.gallery-dist", import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: { input: pages },
  },
});
