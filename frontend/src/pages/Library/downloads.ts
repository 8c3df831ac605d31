import { textStart } from "../../services/boundedText";
import { READ_TIMEOUT_MS } from "../../services/client";
import type { SessionClip } from "../../services/records";
import { acceptedRemoteUrl } from "../../services/remoteUrl";

export type DownloadExtension = ".mp4" | ".jpg";

const FORBIDDEN_RUN = /[\u0000-\u001f<>:"/\\|?*]+/g;
const TRAILING_DOTS_AND_SPACES = /[.\s]+$/;
const MEDIA_ENDING = /\.(mp4|jpe?g)$/i;
const MAX_NAME_UNITS = 180;

// Only names the page gives itself (downloads of CDN copies) go through
// here; the backend names the files it serves.
export function downloadFileName(title: string, extension: DownloadExtension): string {
  let name = title.replace(FORBIDDEN_RUN, " ").replace(/\s+/g, " ").trim().replace(TRAILING_DOTS_AND_SPACES, "");
  if (name === "") name = "clip";
  name = textStart(name, MAX_NAME_UNITS);
  name = name.replace(MEDIA_ENDING, "").trim().replace(TRAILING_DOTS_AND_SPACES, "");
  if (name === "") name = "clip";
  return name + extension;
}

export function downloadTitle(field: string, clip: Pick<SessionClip, "title">, position: number): string {
  const typed = field.trim();
  if (typed !== "") return typed;
  return clip.title?.trim() || `Clip ${position + 1}`;
}

const enc = encodeURIComponent;

export function clipDownloadPath(sessionId: string, position: number, title: string): string {
  return `/api/sessions/${enc(sessionId)}/clips/${position}/download?title=${enc(title)}`;
}

export function thumbnailDownloadPath(sessionId: string, position: number, title: string): string {
  return `/api/sessions/${enc(sessionId)}/clips/${position}/thumbnail/download?title=${enc(title)}`;
}

// Whether a clip read after a regeneration shows a thumbnail made since it
// was read before: another address, or one that is ready now.
export function thumbnailChanged(before: Pick<SessionClip, "thumbnail_url" | "thumbnail_ready">, after: Pick<SessionClip, "thumbnail_url" | "thumbnail_ready">): boolean {
  return (after.thumbnail_url ?? "") !== (before.thumbnail_url ?? "") || (after.thumbnail_ready === true && before.thumbnail_ready !== true);
}

export function withCacheBuster(url: string, buster: number): string {
  return `${url}${url.includes("?") ? "&" : "?"}v=${buster}`;
}

// Files leave the page only as web-view downloads; inside the shell they are
// redirected into the chosen folder.
export function clickDownloadLink(href: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = href;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
}

const OBJECT_URL_LIFETIME_MS = 30_000;

// A remote copy arrives at whatever pace its host sends it; one that stops
// coming (nothing for a read's bound) is given up, and the backend's own
// copy is downloaded instead.
async function remoteCopy(url: string): Promise<Blob> {
  const stalled = new AbortController();
  let timer = setTimeout(() => stalled.abort(), READ_TIMEOUT_MS);
  const moving = () => {
    clearTimeout(timer);
    timer = setTimeout(() => stalled.abort(), READ_TIMEOUT_MS);
  };
  const givenUp = new Promise<never>((_resolve, reject) =>
    stalled.signal.addEventListener("abort", () => reject(new Error("the remote copy stopped coming")), { once: true }),
  );
  givenUp.catch(() => {});
  try {
    const response = await Promise.race([fetch(url, { signal: stalled.signal }), givenUp]);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    if (!response.body) return await Promise.race([response.blob(), givenUp]);
    const reader = response.body.getReader();
    const parts: BlobPart[] = [];
    try {
      for (;;) {
        moving();
        const { done, value } = await Promise.race([reader.read(), givenUp]);
        if (done) break;
        parts.push(value);
      }
    } catch (failure) {
      void reader.cancel().catch(() => {});
      throw failure;
    }
    return new Blob(parts, { type: response.headers.get("Content-Type") ?? "" });
  } finally {
    clearTimeout(timer);
  }
}

// A CDN copy is fetched and saved under a name the page cleans; any failure
// falls back to the backend's own download, named by the backend.
export async function downloadWithFallback(
  item: { cdnUrl: string | null | undefined; localUrl: string; title: string; extension: DownloadExtension },
  onFallback: () => void,
): Promise<void> {
  if (item.cdnUrl) {
    try {
      const cdnUrl = acceptedRemoteUrl(item.cdnUrl);
      if (cdnUrl === null) throw new Error("remote copy address refused");
      const objectUrl = URL.createObjectURL(await remoteCopy(cdnUrl));
      clickDownloadLink(objectUrl, downloadFileName(item.title, item.extension));
      setTimeout(() => URL.revokeObjectURL(objectUrl), OBJECT_URL_LIFETIME_MS);
      return;
    } catch {
      onFallback();
    }
  }
  clickDownloadLink(item.localUrl, "");
}
