import RFB from "@novnc/novnc";
import { useEffect, useRef, useState } from "react";
import { checked } from "../../services/client";
import { leaving, runCommand } from "../../services/commandRule";
import { saysGone } from "../../services/following";
import { reported, useLeftError } from "../../services/leftErrors";
import { api, loginSessionRecord } from "../../services/pageApi";
import { pollEvery } from "../../services/pollEvery";
import type { LoginSession } from "../../services/records";
import { accountLine, finishingRelease, hasEnded, isTerminal, loginTokenFromSearch, mainStatusLine, vncSocketUrl } from "./loginViewer";

const POLL_MS = 1_000;
const CLOSE_AFTER_MS = 1_600;
const REMOTE_MACHINE = "the Quorvel login host";

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export function YouTubeLoginViewer() {
  const [token] = useState(() => loginTokenFromSearch(window.location.search));
  const [session, setSession] = useState<LoginSession | null>(null);
  const [statusText, setStatusText] = useState("Waiting for Chrome...");
  const [endedWith, setEndedWith] = useState<string | null>(token ? null : "Missing login session token");
  // A finish that did not go through says so until a read of the login
  // (the viewer's own poll among them) shows it authenticated.
  const verifyKey = `login-verify:${token}`;
  const notVerified = useLeftError(verifyKey);
  const error = endedWith ?? (notVerified === null ? null : errorText(notVerified, "Could not verify YouTube login"));
  const [finishing, setFinishing] = useState(false);
  const screen = useRef<HTMLDivElement>(null);
  const client = useRef<RFB | null>(null);

  // Read every second, whatever an earlier read still waits for.
  useEffect(() => {
    if (!token) return;
    const poller = pollEvery(async (tick) => {
      try {
        const answer = await reported(loginSessionRecord(token).name, api.youtubeStudioLoginSession(token, tick.signal));
        if (!tick.land()) return;
        setSession(answer);
        if (isTerminal(answer.status)) poller.stop();
      } catch (failure) {
        // Only the backend saying it does not know the login ends it; a
        // failed poll leaves the login as last read, and asks again.
        if (saysGone(failure) && tick.land()) {
          setEndedWith(errorText(failure, "Login session is unavailable"));
          poller.stop();
        }
      }
    }, POLL_MS);
    return () => poller.stop();
  }, [token]);

  const status = session?.status;
  const ended = hasEnded({ error, session, statusText });
  useEffect(() => {
    if (status !== "active" || !token || !screen.current || client.current || ended) return;
    // An ended login takes the remote screen with it, so no view says
    // it is still connected.
    const rfb = new RFB(screen.current, vncSocketUrl(window.location, token), { shared: false, wsProtocols: ["binary"] });
    rfb.scaleViewport = true;
    rfb.resizeSession = false;
    rfb.viewOnly = false;
    rfb.focusOnClick = true;
    const onConnect = () => setStatusText(`Connected to Chrome on ${REMOTE_MACHINE}`);
    const onDisconnect = () => {
      client.current = null;
      setStatusText("Remote Chrome disconnected");
    };
    rfb.addEventListener("connect", onConnect);
    rfb.addEventListener("disconnect", onDisconnect);
    client.current = rfb;
    return () => {
      rfb.removeEventListener("connect", onConnect);
      rfb.removeEventListener("disconnect", onDisconnect);
      try {
        rfb.disconnect();
      } catch {
        // Already gone.
      }
      client.current = null;
    };
    // A disconnect is not followed by a new connection: only a change of
    // the session's status connects again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [status, token, ended]);

  const detail = session?.detail;
  useEffect(() => {
    const released = finishingRelease(finishing, session);
    if (released === null) return;
    setFinishing(false);
    setStatusText(released);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [finishing, status, detail]);

  useEffect(() => {
    if (status !== "authenticated") return;
    setStatusText("Login successful. This tab will close automatically.");
    const timer = setTimeout(() => window.close(), CLOSE_AFTER_MS);
    return () => clearTimeout(timer);
  }, [status]);

  const finish = async () => {
    if (!token || finishing) return;
    setFinishing(true);
    setStatusText("Closing Chrome and verifying saved login...");
    // The login session is read again whatever came of it: a finish whose
    // answer was lost went through when it now reads authenticated.
    const record = loginSessionRecord(token);
    const { outcome, through, after } = await runCommand({
      records: [record],
      send: async () => checked(await api.finishYoutubeStudioLogin(token)),
      leaves: leaving(verifyKey, record, (read) => read?.status === "authenticated"),
    });
    const read = after(record);
    const latest = read?.ok ? read.value : outcome.kind === "done" ? outcome.answer : null;
    if (latest) setSession(latest);
    if (!through) setFinishing(false);
  };

  // The remote screen fills the window; the app's reserved scrollbar gutter
  // would leave a strip of the page background along its right edge.
  useEffect(() => {
    const root = document.documentElement.style;
    const before = { gutter: root.scrollbarGutter, overflow: root.overflowY };
    root.scrollbarGutter = "auto";
    root.overflowY = "auto";
    return () => {
      root.scrollbarGutter = before.gutter;
      root.overflowY = before.overflow;
    };
  }, []);

  const line = mainStatusLine({ error, session, statusText });
  // The backend's texts (the step, the account) may be one long word: they
  // wrap inside the window, the header's two sides sharing its width, and
  // the finish button keeps its own.
  return (
    <main
      data-testid="page-youtube-login"
      style={{
        minHeight: "100vh",
        display: "grid",
        gridTemplateRows: "auto 1fr",
        gridTemplateColumns: "minmax(0, 1fr)",
        overflowWrap: "anywhere",
        background: "#111",
        color: "#fff",
      }}
    >
      <header
        style={{
          display: "flex",
          justifyContent: "space-between",
          gap: 16,
          alignItems: "center",
          padding: "12px 18px",
          background: "#181818",
          borderBottom: "1px solid #333",
        }}
      >
        <div style={{ minWidth: 0 }}>
          <strong>YouTube Studio login</strong>
          <div className="shown-text" style={{ fontSize: 12, opacity: 0.72 }}>
            {accountLine(session)}
          </div>
        </div>
        <div style={{ display: "flex", gap: 14, alignItems: "center", minWidth: 0 }}>
          {status === "active" && !ended ? (
            <button
              type="button"
              disabled={finishing}
              onClick={() => void finish()}
              style={{
                border: 0,
                borderRadius: 8,
                padding: "9px 14px",
                fontWeight: 700,
                // The page's reset leaves buttons without a fill, which on
                // the dark header would read as a plain line of text.
                background: "#fff",
                color: "#111",
                opacity: finishing ? 0.7 : 1,
                cursor: finishing ? "wait" : "pointer",
                flexShrink: 0,
                overflowWrap: "normal",
              }}
            >
              {finishing ? "Verifying..." : "Finish and verify login"}
            </button>
          ) : null}
          <div style={{ textAlign: "right", fontSize: 13, minWidth: 0 }}>
            <div className="shown-text" data-testid="login-status">
              {line}
            </div>
            {ended ? null : (
              <div className="shown-text" style={{ opacity: 0.6 }}>
                {statusText}
              </div>
            )}
          </div>
        </div>
      </header>
      {ended ? (
        <div style={{ padding: 32, textAlign: "center" }}>
          <h1>{status === "authenticated" ? "Login successful" : "Login session ended"}</h1>
          <p style={{ opacity: 0.75 }}>{line}</p>
        </div>
      ) : (
        <div ref={screen} data-testid="login-screen" style={{ minHeight: 0, overflow: "hidden", background: "#000" }} />
      )}
    </main>
  );
}
