// The stand-in backend's areas, one module per part of the API. Each module
// may export:
//   name                      its key in state.areas
//   initialState(fixtures)    its part of the state (made anew on reset)
//   routes                    [{ method, path: "/api/x" | RegExp, handle(ctx) }]
//                             a RegExp's groups arrive as ctx.match
//   control(body, ctx)        reads its own keys of a POST /__control body
//   advance(ms, ctx)          runs after the clock moved and jobs stepped
//   seed(state)               fills other areas once every area has its state
//   upgrade(req, socket, ctx) takes a WebSocket upgrade it knows (answers true)
//   kept                      true: its state is kept across starts (JSON only)
//   restored(areaState, state) brings a kept state read at start (or left by
//                             a restart, {"restart": true}) up to date
// ctx: { req, res, method, path, url, match, body (text), json (parsed body
// or null), state, area, jobs, clock, fixtures, port, send(status, value),
// sendFile(file, contentType, headers) }. Another area's state is
// state.areas[<its name>].
import * as captions from "./captions.mjs";
import * as framing from "./framing.mjs";
import * as home from "./home.mjs";
import * as library from "./library.mjs";
import * as pipeline from "./pipeline.mjs";
import * as review from "./review.mjs";
import * as sessions from "./sessions.mjs";
import * as settings from "./settings.mjs";
import * as update from "./update.mjs";

export const areas = [sessions, framing, captions, settings, update, pipeline, review, home, library];
