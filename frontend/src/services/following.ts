import { useState } from "react";
import { BackendAnswerError } from "./client";
import { pollEvery } from "./pollEvery";
import { readJob, type Job } from "./records";

// Every status read and every poll takes a round when it asks, and so does a
// user's save, upload or toggle that brings a status of its own. An answer
// lands only while its round is still the newest: a read asked on entering a
// tab that comes back after the user's save says nothing about now.
export interface Rounds {
  // Starts a newer round; the function says whether it is still the newest.
  begin(): () => boolean;
}

export function createRounds(): Rounds {
  let newest = 0;
  return {
    begin() {
      newest += 1;
      const mine = newest;
      return () => mine === newest;
    },
  };
}

// A component's rounds, one set for as long as it is mounted.
export function useRounds(): Rounds {
  return useState(createRounds)[0];
}

// Only an answer can say that what is followed is gone: the backend saying it
// does not know the job, login or session. No answer at all (a cut
// connection, a time-out), a 5xx or an answer of the wrong shape says nothing
// about it, so whatever was followed is followed on.
export function saysGone(failure: unknown): failure is BackendAnswerError {
  return failure instanceof BackendAnswerError && (failure.status === 404 || failure.status === 410);
}

export const ENDED_JOB_STATUSES: readonly string[] = ["complete", "error", "cancelled"];

export type FollowEnd = { ended: Job } | { gone: BackendAnswerError } | { stopped: true };

// Follows a job until an answer says it ended or is gone: every `everyMs` a
// read, whatever an earlier one still waits for, each running answer handed
// to `onJob` in the order the reads went out, a failed read left for the
// next. Publishing and account jobs are followed this way without a time
// limit, on after their view is left.
export function followJob(
  id: string,
  read: (id: string, signal?: AbortSignal) => Promise<unknown>,
  onJob: (job: Job) => void,
  everyMs: number,
  stopped: () => boolean = () => false,
): Promise<FollowEnd> {
  return new Promise((resolve) => {
    const end = (how: FollowEnd) => {
      poller.stop();
      resolve(how);
    };
    const poller = pollEvery(
      async (tick) => {
        if (stopped()) return end({ stopped: true });
        let job: Job | null;
        try {
          job = readJob(await read(id, tick.signal));
        } catch (failure) {
          if (stopped()) return end({ stopped: true });
          if (saysGone(failure) && tick.land()) end({ gone: failure });
          return;
        }
        if (stopped()) return end({ stopped: true });
        if (job === null || !tick.land()) return;
        onJob(job);
        if (ENDED_JOB_STATUSES.includes(job.status)) end({ ended: job });
      },
      everyMs,
      { atOnce: false },
    );
  });
}
