import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { iconWeights } from "./scripts/icon-weights.mjs";
import { startTexts } from "./scripts/start-texts.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));

// The VNC client of the login viewer asks at module load, with a top-level
// await, whether the browser decodes H.264. A module that waits at load makes
// the bundler split the modules the start page shares with other pages into
// files of their own. The answer is read only when a connection starts, so
// it may arrive a moment later.
const H264_PROBE = "supportsWebCodecsH264Decode = await _checkWebCodecsH264DecodeSupport();";
function vncClientWithoutLoadWait(): Plugin {
  return {
    name: "vnc-client-without-load-wait",
    transform(code, id) {
      if (!id.replaceAll("\\", "/").includes("/@novnc/novnc/core/util/browser.js")) return null;
      if (!code.includes(H264_PROBE)) throw new Error("the VNC client's H.264 probe changed; review vncClientWithoutLoadWait");
      return code.replace(
        H264_PROBE,
        "_checkWebCodecsH264DecodeSupport().then((supported) => { supportsWebCodecsH264Decode = supported; });",
      );
    },
  };
}

// The shell embeds dist/ as it is: keep file names stable per content and
// never inline scripts, whose policy hashes the shell computes from the files.
export default defineConfig({
  plugins: [react(), tailwindcss(), vncClientWithoutLoadWait(), startTexts({ root: here }), iconWeights({ sourceDir: `${here}src` })],
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
