import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { startTexts } from "./scripts/start-texts.mjs";

export default defineConfig({
  plugins: [react(), startTexts({ root: fileURLToPath(new URL(".", import.meta.url)), split: false })],
  test: {
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Bounds that only catch a hang: the suite also runs beside builds and
    // browsers, where a test that takes a second alone can take many.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Components are tested in a document; the rules' modules without one,
    // unless a file asks for it (`// @vitest-environment jsdom`).
    projects: [
      { extends: true, test: { name: "components", environment: "jsdom", include: ["src/**/*.test.tsx"] } },
      { extends: true, test: { name: "rules", environment: "node", include: ["src/**/*.test.ts", "scripts/**/*.test.mjs"] } },
    ],
  },
});
