import { useCallback, useEffect, useRef, useState } from "react";

// A form over stored values: what the user changed stays changed until it is
// saved, whatever answer lands meanwhile.

const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

// The form after the stored values went from `base` to `stored`: a field the
// user left as it was follows the store, a field the user changed keeps the
// change.
export function mergeStored<F extends object>(form: F, base: F, stored: F): F {
  let merged = form;
  for (const key of Object.keys(stored) as Array<keyof F>) {
    if (same(form[key], base[key]) && !same(form[key], stored[key])) {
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
  const base = useRef(stored);
  const latest = useRef(stored);
  const merged = useRef(JSON.stringify(stored));
  const pending = useRef(0);

  const catchUp = useCallback(() => {
    const key = JSON.stringify(latest.current);
    if (pending.current > 0 || key === merged.current) return;
    merged.current = key;
    const from = base.current;
    const to = latest.current;
    base.current = to;
    setForm((current) => mergeStored(current, from, to));
  }, []);

  const storedKey = JSON.stringify(stored);
  useEffect(() => {
    latest.current = stored;
    catchUp();
    // The key stands for the values.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storedKey, catchUp]);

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
