import { afterEach, vi } from "vitest";
import { forgetChecks } from "../services/outcomeChecks";

// The settings' save comes with the pages' code; a test of the settings store
// alone has it too.
import "../services/configSave";

// The rules' tables run without a document, which takes a test file a
// fraction of the time a document does; a file that needs one says so with
// `// @vitest-environment jsdom` and gets the document's set-up too.
if (typeof document !== "undefined") {
  await import("./setupDom");
} else {
  afterEach(async () => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    await forgetChecks();
  });
}
