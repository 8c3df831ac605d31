import { readYoutubeAccountsAnswer } from "./pageRecords";
import type { YoutubeAccountsResponse } from "./records";

// The last accounts answer, so the library and the Settings tab show the
// accounts at once on the next start while they are asked again.
export const YOUTUBE_ACCOUNT_CACHE_KEY = "quorvel.youtube.accounts.v1";

export function readYoutubeAccountCache(): YoutubeAccountsResponse | null {
  let text: string | null;
  try {
    text = window.localStorage.getItem(YOUTUBE_ACCOUNT_CACHE_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    return readYoutubeAccountsAnswer(JSON.parse(text));
  } catch {
    return null;
  }
}

// Only a checked answer is kept: a bad one stored here would come back at
// every start.
export function writeYoutubeAccountCache(answer: YoutubeAccountsResponse): void {
  const checked = readYoutubeAccountsAnswer(answer);
  if (!checked) return;
  try {
    window.localStorage.setItem(YOUTUBE_ACCOUNT_CACHE_KEY, JSON.stringify(checked));
  } catch {
    // Only the next start's head start is lost.
  }
}
