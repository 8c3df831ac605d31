// What the bench modules share: the stand-in backend serving the built
// interface on the bench's port, its control endpoint, and Chromium.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const { chromium } = createRequire(join(root, "frontend", "package.json"))("playwright-core");
export const dist = resolve(process.env.BENCH_DIST ?? join(root, "frontend", "dist"));
export const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

// The stand-in on BENCH_PORT (else the module's own default), ready once it
// answers its health address.
export function benchStandIn(defaultPort) {
  const port = Number(process.env.BENCH_PORT ?? defaultPort);
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(process.execPath, [join(root, "frontend", "e2e", "fake-backend.mjs"), "--port", String(port), "--dist", dist], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const ready = new Promise((done, fail) => {
    child.once("exit", (code) => fail(new Error(`stand-in ended early (${code})`)));
    const deadline = Date.now() + 30_000;
    const probe = async () => {
      try {
        if ((await fetch(`${base}/api/health`)).ok) return done();
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) return fail(new Error("stand-in did not come up"));
      setTimeout(probe, 100);
    };
    probe();
  });
  const control = async (path, body) => {
    const answer = await fetch(`${base}${path}`, { method: "POST", body: JSON.stringify(body ?? {}) });
    if (!answer.ok) throw new Error(`${path}: HTTP ${answer.status}`);
  };
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((done) => child.once("exit", done));
    child.kill("SIGTERM");
    await ended;
  };
  return { base, child, ready, control, stop };
}
