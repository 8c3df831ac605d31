import { defineConfig } from "@playwright/test";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./e2e/chromium";

const port = Number(process.env.E2E_PORT ?? 47611);

export default defineConfig({
  testDir: "e2e",
  testMatch: "*.e2e.ts",
  // Bounds that only catch a hang: the tests also run beside builds, on as
  // few as two cores, where ffmpeg making a frame or a clip can take many
  // seconds. A check ends as soon as what it waits for happens.
  timeout: 120_000,
  expect: { timeout: 60_000 },
  fullyParallel: false,
  workers: 1,
  reporter: [["list"], ["junit", { outputFile: "test-results/playwright-junit.xml" }]],
  outputDir: "test-results/playwright",
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    headless: true,
    launchOptions: { executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS },
  },
  webServer: {
    command: `node e2e/fake-backend.mjs --port ${port} --dist dist --gallery e2e/.gallery-dist`,
    url: `http://127.0.0.1:${port}/api/health`,
    reuseExistingServer: false,
    timeout: 120_000,
  },
});
