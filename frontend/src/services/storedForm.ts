import { useCallback, useEffect, useRef, useState } from "react";
import { sameData } from "./records";

// A form over stored values: what the user changed stays changed until it is
// saved, whatever answer lands meanwhile.

// The form after the stored values went from `base` to `stored`: a field the
// user left as it was follows the store, a field the user changed keeps the
// change.
export function mergeStored<F extends object>(form: F, base: F, stored: F): F {
  let merged = form;
  for (const key of Object.keys(stored) as Array<keyof F>) {
    if (sameData(form[key], base[key]) && !sameData(form[key], stored[key])) {
      if (merged === form) merged = { ...form };
      merged[key] = stored[key];
    }
  }
  return merged;
}

export interface StoredForm<F extends object> {
  form: F;
  edit: (patch: Partial<F> | ((current: F) => Partial<F>)) => void;
  // Called as a save of `sent` (the fields it stores) starts; the function it
  // gives is called with the outcome. The save's own answer then changes
  // nothing the user edited while it was on its way.
  saving: (sent: Partial<F>) => (ok: boolean) => void;
}

// `stored` is worked out from what the store holds at each render. The form
// starts from it; later changes reach only the fields the user left alone,
// and none while a save of this form is on its way (that save's answer
// carries the values the form sent).
export function useStoredForm<F extends object>(stored: F): StoredForm<F> {
  const [form, setForm] = useState<F>(stored);
  // The stored values as last seen. They are compared as data at each render,
  // not written out: a stored text may be megabytes long.
  const [seen, setSeen] = useState(stored);
  if (seen !== stored && !sameData(seen, stored)) setSeen(stored);
  const base = useRef(stored);
  const latest = useRef(stored);
  const merged = useRef(stored);
  const pending = useRef(0);

  const catchUp = useCallback(() => {
    if (pending.current > 0 || sameData(latest.current, merged.current)) return;
    merged.current = latest.current;
    const from = base.current;
    const to = latest.current;
    base.current = to;
    setForm((current) => mergeStored(current, from, to));
  }, []);

  useEffect(() => {
    latest.current = seen;
    catchUp();
  }, [seen, catchUp]);

  const edit = useCallback((patch: Partial<F> | ((current: F) => Partial<F>)) => {
    setForm((current) => ({ ...current, ...(typeof patch === "function" ? patch(current) : patch) }));
  }, []);

  const saving = useCallback(
    (sent: Partial<F>) => {
      pending.current += 1;
      const before = base.current;
      const expected = { ...before, ...sent };
      base.current = expected;
      let done = false;
      return (ok: boolean) => {
        if (done) return;
        done = true;
        pending.current -= 1;
        // A refused save leaves what was stored; the form keeps the edits.
        if (!ok && base.current === expected) base.current = before;
        catchUp();
      };
    },
    [catchUp],
  );

  return { form, edit, saving };
}
