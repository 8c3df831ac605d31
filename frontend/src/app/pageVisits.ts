import type { PageKey } from "./pageProps";

// One stay on a page: it begins when the user moves to the page and ends when
// they move to another one. Coming back is a new visit.
export interface PageVisit {
  readonly page: PageKey;
  readonly serial: number;
}

export interface PageVisits {
  current(): PageVisit;
  // The user asks for `page`; asking for the page already asked for goes on
  // with the same visit.
  enter(page: PageKey): PageVisit;
}

export function createPageVisits(first: PageKey): PageVisits {
  let now: PageVisit = { page: first, serial: 0 };
  return {
    current: () => now,
    enter(page) {
      if (page !== now.page) now = { page, serial: now.serial + 1 };
      return now;
    },
  };
}

export interface LateAnswer {
  // What the answer does wherever the user is (the frame follows a job).
  kept?: () => void;
  // What moves the user or changes what another page shows.
  moves: () => void;
}

// An answer that moves the user (a started job, an opened session) belongs to
// the visit that asked for it: it moves them only while that visit lasts. The
// user who went elsewhere meanwhile stays there, with what they typed; the
// answer's lasting part still happens.
export function landAnswer(visits: PageVisits, askedOn: PageVisit, answer: LateAnswer): boolean {
  answer.kept?.();
  if (visits.current() !== askedOn) return false;
  answer.moves();
  return true;
}
