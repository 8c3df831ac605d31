// Work the page follows without a limit, on after its view is left (a
// publish, an account's login or cookie import), is kept in the page's own
// storage, so a reload (the shell reloads the page by itself when its
// process ended) finds it again and follows it on instead of offering it a
// second time. What is stored is read back as anything from outside is: a
// value of the wrong shape, too long or too many is left out, and a job the
// backend no longer runs is dropped by whoever follows it.
export const KEPT_JOBS_KEY = "quorvel.followedJobs.v1";

// A handful of jobs at most, each a few short texts.
const MAX_STORED_CHARS = 8_192;
const MAX_JOBS = 8;
const MAX_FIELDS = 8;
const MAX_FIELD_CHARS = 256;

// What a follower keeps of a job: its kind (who follows it), its id, and
// the few texts it needs to show it again.
export interface KeptJob {
  readonly kind: string;
  readonly job: string;
  readonly [field: string]: string;
}

// A job id goes into a request's path as it is: one that could name another
// path is no job id of the backend's.
const isJobId = (id: string) => /^[^\s/\\?#%]{1,128}$/.test(id) && id !== "." && id !== "..";

function readEntry(value: unknown): KeptJob | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const fields = Object.entries(value);
  if (fields.length > MAX_FIELDS) return null;
  for (const [, field] of fields) if (typeof field !== "string" || field.length > MAX_FIELD_CHARS) return null;
  const entry = value as Record<string, string>;
  if (!entry.kind || typeof entry.job !== "string" || !isJobId(entry.job)) return null;
  return { ...entry, kind: entry.kind, job: entry.job };
}

function readAll(): KeptJob[] {
  let text: string | null;
  try {
    text = window.localStorage.getItem(KEPT_JOBS_KEY);
  } catch {
    return [];
  }
  if (text === null || text.length > MAX_STORED_CHARS) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (typeof parsed !== "object" || parsed === null || !Array.isArray((parsed as { jobs?: unknown }).jobs)) return [];
  const seen = new Set<string>();
  const kept: KeptJob[] = [];
  for (const value of (parsed as { jobs: unknown[] }).jobs.slice(0, MAX_JOBS)) {
    const entry = readEntry(value);
    if (entry === null || seen.has(entry.job)) continue;
    seen.add(entry.job);
    kept.push(entry);
  }
  return kept;
}

function writeAll(jobs: readonly KeptJob[]): void {
  try {
    if (jobs.length === 0) window.localStorage.removeItem(KEPT_JOBS_KEY);
    else window.localStorage.setItem(KEPT_JOBS_KEY, JSON.stringify({ jobs }));
  } catch {
    // Not kept: a reload does not find it, the page in memory still follows it.
  }
}

export function keptJobs(kind: string): KeptJob[] {
  return readAll().filter((entry) => entry.kind === kind);
}

// Keeps a job (in place of one kept before under its id); the newest stay
// when there are too many. An entry that could not be read back is not kept.
export function keepJob(entry: KeptJob): void {
  const checked = readEntry(entry);
  if (checked === null) return;
  const others = readAll().filter((kept) => kept.job !== checked.job);
  writeAll([...others, checked].slice(-MAX_JOBS));
}

export function dropKeptJob(job: string): void {
  const all = readAll();
  const rest = all.filter((kept) => kept.job !== job);
  if (rest.length !== all.length) writeAll(rest);
}
