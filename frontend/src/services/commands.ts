import { useCallback, useState, useSyncExternalStore } from "react";
import { changes } from "./changes";

// Commands that change something on the backend run at most once per key at
// a time. A key names a row or a form ("open:<id>", "create-account"): a press
// while that key's command runs sends nothing, and the key stays busy until
// its own answer, whatever other rows start or finish meanwhile.
export interface Commands {
  // Starts `work` unless the key is busy. The key is taken before anything
  // is awaited, so two presses in one turn of the event loop send one request.
  // Resolves true once the work has ended, false at once when it was skipped.
  run(key: string, work: () => Promise<unknown>): Promise<boolean>;
  isBusy(key: string): boolean;
  // Whether any running key starts with `prefix`.
  anyBusy(prefix?: string): boolean;
  subscribe(listener: () => void): () => void;
  // Changes whenever a key is taken or given back.
  version(): number;
}

export function createCommands(): Commands {
  const running = new Set<string>();
  const { subscribe, version, changed } = changes();
  return {
    async run(key, work) {
      if (running.has(key)) return false;
      running.add(key);
      changed();
      try {
        await work();
      } finally {
        running.delete(key);
        changed();
      }
      return true;
    },
    isBusy: (key) => running.has(key),
    anyBusy: (prefix = "") => {
      for (const key of running) if (key.startsWith(prefix)) return true;
      return false;
    },
    subscribe,
    version,
  };
}

export interface UseCommands {
  run: Commands["run"];
  isBusy: Commands["isBusy"];
  anyBusy: Commands["anyBusy"];
}

// A page's or a hook's own commands: the component draws again whenever one
// of its keys is taken or given back. Work that outlives the component still
// ends its key, so nothing stays busy forever.
export function useCommands(): UseCommands {
  const [commands] = useState(createCommands);
  const version = useSyncExternalStore(commands.subscribe, commands.version, commands.version);
  // New functions per version, so memoised rows that take them see the change.
  const isBusy = useCallback((key: string) => commands.isBusy(key), [commands, version]); // eslint-disable-line react-hooks/exhaustive-deps
  const anyBusy = useCallback((prefix?: string) => commands.anyBusy(prefix), [commands, version]); // eslint-disable-line react-hooks/exhaustive-deps
  return { run: commands.run, isBusy, anyBusy };
}
