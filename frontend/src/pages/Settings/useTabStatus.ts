import { useCallback, useEffect, useState } from "react";

// A status the backend reports, read again each time its tab is shown; a
// failed read leaves the last one on screen.
export function useTabStatus<S>(shown: boolean, read: () => Promise<S | null | undefined>, initial: S) {
  const [status, setStatus] = useState<S>(initial);
  const reread = useCallback(async () => {
    try {
      const answer = await read();
      if (answer) setStatus(answer);
    } catch {
      // The last status stays.
    }
  }, [read]);
  useEffect(() => {
    if (shown) void reread();
  }, [shown, reread]);
  return [status, setStatus, reread] as const;
}
