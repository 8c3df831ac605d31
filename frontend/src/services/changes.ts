// What is kept outside React and drawn by views (commands under way, starts,
// errors left, followed jobs): views subscribe, and draw again when its
// version moves.
export interface Changes {
  subscribe: (listener: () => void) => () => void;
  version: () => number;
  changed: () => void;
}

export function changes(): Changes {
  const listeners = new Set<() => void>();
  let version = 0;
  return {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    version: () => version,
    changed: () => {
      version += 1;
      for (const listener of [...listeners]) listener();
    },
  };
}
