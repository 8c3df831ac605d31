import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { startTexts } from "./scripts/start-texts.mjs";

export default defineConfig({
  plugins: [react(), startTexts({ root: fileURLToPath(new URL(".", import.meta.url)), split: false })],
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.mjs"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Bounds that only catch a hang: the suite also runs beside builds and
    // browsers, where a test that takes a second alone can take many.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
