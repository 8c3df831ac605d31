// What a page knows of a list it reads from the backend.
export type ListRead = "waiting" | "failed" | "answered";

// "Nothing here yet" is said only of a list that came back empty. A read that
// failed or has not answered says nothing of what the backend holds, and an
// empty state under its error reads as the user's work being gone.
export function showsEmptyList(read: ListRead, count: number): boolean {
  return read === "answered" && count === 0;
}
