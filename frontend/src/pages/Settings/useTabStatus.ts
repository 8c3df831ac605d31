import { useCallback, useEffect, useState } from "react";
import { checked } from "../../services/client";
import { useRounds } from "../../services/following";
import { loadOnce } from "../../services/loadOnce";

// A status the backend reports, read again each time its tab is shown; a
// failed read leaves the last one on screen, and the read on entering the
// tab is asked again until a status comes. A read and a user's save, upload
// or toggle each take a round when they start, and only the newest lands: a
// read asked on entering the tab never overwrites what a later save brought.
export function useTabStatus<S>(shown: boolean, read: () => Promise<S | null | undefined>, initial: S) {
  const [status, setStatus] = useState<S>(initial);
  const rounds = useRounds();
  // Call when the user's command starts; hand it the status the command answers.
  const claim = useCallback(() => {
    const newest = rounds.begin();
    return (answer: S | null | undefined) => {
      if (answer && newest()) setStatus(answer);
    };
  }, [rounds]);
  const reread = useCallback(async () => {
    const land = claim();
    try {
      land(await read());
    } catch {
      // The last status stays.
    }
  }, [read, claim]);
  useEffect(() => {
    if (!shown) return;
    let newest: (() => boolean) | null = null;
    return loadOnce(
      async () => {
        // A command begun since has the last word: nothing to ask again.
        if (newest && !newest()) return null;
        newest = rounds.begin();
        return checked(await read());
      },
      (answer) => {
        if (answer && newest?.()) setStatus(answer);
      },
    );
  }, [shown, read, rounds]);
  return [status, claim, reread] as const;
}
