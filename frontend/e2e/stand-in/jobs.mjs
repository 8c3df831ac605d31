// Jobs of the stand-in backend. A job walks through scripted steps on the
// stand-in's clock, which only moves when a test advances it (or, in a
// newcomer's run, in real time), so every stage and log line can be seen.
//
// A step: { afterMs, stage, progress, message, logs: [lines], notices: [..],
//           detail: {...} }. When the last step has been reached the job is
// "complete" with `result`, and `onComplete(job)` runs (an area's hook that,
// for example, records the session the job made).

export const STOPPED = "The backend stopped before this job finished.";

// A job that ends early ends its clip in progress the same way.
function endRunningClips(job, status) {
  const rows = Array.isArray(job.detail?.clips) ? job.detail.clips : [];
  for (const row of rows) if (row?.render_status === "running") row.render_status = status;
}

export function createJobs(clock) {
  const jobs = [];
  const scripts = new Map();
  let counter = 0;

  function start({ kind, steps, result = null, onComplete, fields = {} }) {
    counter += 1;
    const job = {
      id: `job-${counter}`,
      kind,
      status: "queued",
      stage: null,
      progress: 0,
      message: "Queued",
      error: null,
      logs: [],
      notices: [],
      elapsed_seconds: 0,
      result: null,
      ...fields,
    };
    jobs.push(job);
    scripts.set(job.id, { steps: [...steps], startedAt: clock.now, result, onComplete, next: 0 });
    return job;
  }

  function applyDue(job) {
    const script = scripts.get(job.id);
    if (!script || !["queued", "running"].includes(job.status)) return;
    const elapsed = clock.now - script.startedAt;
    job.elapsed_seconds = Math.floor(elapsed / 1000);
    while (script.next < script.steps.length) {
      const step = script.steps[script.next];
      const at = script.steps.slice(0, script.next + 1).reduce((sum, s) => sum + (s.afterMs ?? 0), 0);
      if (at > elapsed) break;
      job.status = "running";
      for (const key of ["stage", "progress", "message", "detail"]) if (key in step) job[key] = step[key];
      if (step.logs) job.logs.push(...step.logs);
      if (step.notices) job.notices.push(...step.notices);
      if (step.fail) {
        job.status = "error";
        job.error = step.fail;
        endRunningClips(job, "failed");
        scripts.delete(job.id);
        return;
      }
      script.next += 1;
    }
    if (script.next >= script.steps.length) {
      job.status = "complete";
      job.progress = 1;
      job.result = script.result;
      scripts.delete(job.id);
      script.onComplete?.(job);
    }
  }

  return {
    all: jobs,
    start,
    // An id from a path is text; a job given by a test may have a number
    // for one, as a backend of another version writes it.
    find: (id) => jobs.find((job) => String(job.id) === id),
    tick() {
      for (const job of jobs) applyDue(job);
    },
    cancel(id) {
      const job = jobs.find((candidate) => String(candidate.id) === id);
      if (!job) return null;
      if (["queued", "running"].includes(job.status)) {
        job.status = "cancelled";
        job.message = "Cancelled";
        job.logs = [...(Array.isArray(job.logs) ? job.logs : []), "Cancelled by the user."];
        endRunningClips(job, "cancelled");
        scripts.delete(job.id);
      }
      return job;
    },
    replace(list) {
      jobs.splice(0, jobs.length, ...list);
      scripts.clear();
    },
    // Jobs kept from an earlier run: new ids follow theirs, and a job that
    // was under way when that run ended stopped there, as a real backend's
    // job dies with its process. It did not fail: it shows as stopped, and a
    // render stopped so can be resumed.
    restore(list) {
      jobs.splice(0, jobs.length, ...list);
      scripts.clear();
      for (const job of jobs) {
        const number = Number(/^job-(\d+)$/.exec(job.id)?.[1] ?? 0);
        counter = Math.max(counter, number);
        if (!["queued", "running"].includes(job.status)) continue;
        job.status = "cancelled";
        job.error = null;
        job.message = STOPPED;
        job.logs = [...(Array.isArray(job.logs) ? job.logs : []), `⚠ ${STOPPED}`];
        endRunningClips(job, "cancelled");
      }
    },
  };
}
