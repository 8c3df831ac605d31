#!/usr/bin/env node
// A small RFB 3.8 server for the login viewer's tests: no authentication, a
// fixed picture of a sign-in page sent as raw pixels, and a record of what
// the viewer sent (its shared flag, pixel format, keys and pointer moves).
//
//   node e2e/rfb-server.mjs --port 5901
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";

export const SCREEN = { width: 640, height: 400, name: "Quorvel test Chrome" };

// Everything the viewer sees, as [x, y, w, h, [r, g, b]] boxes painted in order.
const PICTURE = [
  [0, 0, 640, 400, [241, 243, 244]],
  [0, 0, 640, 36, [66, 133, 244]],
  [170, 80, 300, 240, [255, 255, 255]],
  [200, 120, 240, 8, [95, 99, 104]],
  [200, 170, 240, 36, [232, 240, 254]],
  [200, 220, 240, 36, [232, 240, 254]],
  [340, 276, 100, 30, [26, 115, 232]],
];

function colourAt(x, y) {
  let colour = [0, 0, 0];
  for (const [bx, by, bw, bh, rgb] of PICTURE) if (x >= bx && x < bx + bw && y >= by && y < by + bh) colour = rgb;
  return colour;
}

const DEFAULT_FORMAT = { bpp: 32, depth: 24, bigEndian: 0, trueColour: 1, redMax: 255, greenMax: 255, blueMax: 255, redShift: 16, greenShift: 8, blueShift: 0 };

function pixelFormatBytes(format) {
  const bytes = Buffer.alloc(16);
  bytes.writeUInt8(format.bpp, 0);
  bytes.writeUInt8(format.depth, 1);
  bytes.writeUInt8(format.bigEndian, 2);
  bytes.writeUInt8(format.trueColour, 3);
  bytes.writeUInt16BE(format.redMax, 4);
  bytes.writeUInt16BE(format.greenMax, 6);
  bytes.writeUInt16BE(format.blueMax, 8);
  bytes.writeUInt8(format.redShift, 10);
  bytes.writeUInt8(format.greenShift, 11);
  bytes.writeUInt8(format.blueShift, 12);
  return bytes;
}

function readPixelFormat(bytes) {
  return {
    bpp: bytes.readUInt8(0),
    depth: bytes.readUInt8(1),
    bigEndian: bytes.readUInt8(2),
    trueColour: bytes.readUInt8(3),
    redMax: bytes.readUInt16BE(4),
    greenMax: bytes.readUInt16BE(6),
    blueMax: bytes.readUInt16BE(8),
    redShift: bytes.readUInt8(10),
    greenShift: bytes.readUInt8(11),
    blueShift: bytes.readUInt8(12),
  };
}

// Raw-encoded pixels of a rectangle in the viewer's pixel format.
function rawPixels(format, x0, y0, w, h) {
  const size = format.bpp / 8;
  const out = Buffer.alloc(w * h * size);
  let at = 0;
  for (let y = y0; y < y0 + h; y += 1) {
    for (let x = x0; x < x0 + w; x += 1) {
      const [r, g, b] = colourAt(x, y);
      const value =
        (Math.round((r * format.redMax) / 255) << format.redShift) |
        (Math.round((g * format.greenMax) / 255) << format.greenShift) |
        (Math.round((b * format.blueMax) / 255) << format.blueShift);
      if (size === 4) format.bigEndian ? out.writeUInt32BE(value >>> 0, at) : out.writeUInt32LE(value >>> 0, at);
      else if (size === 2) format.bigEndian ? out.writeUInt16BE(value & 0xffff, at) : out.writeUInt16LE(value & 0xffff, at);
      else out.writeUInt8(value & 0xff, at);
      at += size;
    }
  }
  return out;
}

function framebufferUpdate(format) {
  const head = Buffer.alloc(4 + 12);
  head.writeUInt8(0, 0);
  head.writeUInt16BE(1, 2);
  head.writeUInt16BE(0, 4);
  head.writeUInt16BE(0, 6);
  head.writeUInt16BE(SCREEN.width, 8);
  head.writeUInt16BE(SCREEN.height, 10);
  head.writeInt32BE(0, 12);
  return Buffer.concat([head, rawPixels(format, 0, 0, SCREEN.width, SCREEN.height)]);
}

// Client messages: type -> length of the whole message, or a function of
// the bytes read so far that answers the length once it is known.
const CLIENT_MESSAGES = {
  0: () => 20,
  2: (buf) => (buf.length < 4 ? null : 4 + 4 * buf.readUInt16BE(2)),
  3: () => 10,
  4: () => 8,
  5: () => 6,
  6: (buf) => (buf.length < 8 ? null : 8 + buf.readUInt32BE(4)),
};

export function startRfbServer({ port = 0, host = "127.0.0.1" } = {}) {
  const events = [];
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => {});
    let phase = "version";
    let buffer = Buffer.alloc(0);
    let format = { ...DEFAULT_FORMAT };
    socket.write("RFB 003.008\n");

    const take = (n) => {
      const part = buffer.subarray(0, n);
      buffer = buffer.subarray(n);
      return part;
    };

    socket.on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (;;) {
        if (phase === "version") {
          if (buffer.length < 12) return;
          const version = take(12).toString("latin1");
          events.push({ type: "version", version: version.trim() });
          if (!version.startsWith("RFB 003.008")) {
            const reason = Buffer.from("Only RFB 3.8 is spoken here");
            const refusal = Buffer.alloc(5);
            refusal.writeUInt32BE(reason.length, 1);
            socket.end(Buffer.concat([refusal, reason]));
            return;
          }
          socket.write(Buffer.from([1, 1])); // one security type: None
          phase = "security";
        } else if (phase === "security") {
          if (buffer.length < 1) return;
          const chosen = take(1).readUInt8(0);
          events.push({ type: "security", chosen });
          const result = Buffer.alloc(4);
          result.writeUInt32BE(chosen === 1 ? 0 : 1);
          socket.write(result);
          if (chosen !== 1) return void socket.end();
          phase = "init";
        } else if (phase === "init") {
          if (buffer.length < 1) return;
          events.push({ type: "clientInit", shared: take(1).readUInt8(0) });
          const name = Buffer.from(SCREEN.name);
          const head = Buffer.alloc(4);
          head.writeUInt16BE(SCREEN.width, 0);
          head.writeUInt16BE(SCREEN.height, 2);
          const nameLength = Buffer.alloc(4);
          nameLength.writeUInt32BE(name.length);
          socket.write(Buffer.concat([head, pixelFormatBytes(format), nameLength, name]));
          phase = "normal";
        } else {
          if (buffer.length < 1) return;
          const type = buffer.readUInt8(0);
          const lengthOf = CLIENT_MESSAGES[type];
          if (!lengthOf) {
            events.push({ type: "unknown", message: type });
            return void socket.destroy();
          }
          const length = lengthOf(buffer);
          if (length === null || buffer.length < length) return;
          const message = take(length);
          if (type === 0) {
            format = readPixelFormat(message.subarray(4, 20));
            events.push({ type: "setPixelFormat", format });
          } else if (type === 2) {
            events.push({ type: "setEncodings", count: message.readUInt16BE(2) });
          } else if (type === 3) {
            const incremental = message.readUInt8(1);
            events.push({ type: "updateRequest", incremental });
            // The picture never changes, so only a full request is answered.
            if (!incremental) socket.write(framebufferUpdate(format));
          } else if (type === 4) {
            events.push({ type: "key", down: message.readUInt8(1), keysym: message.readUInt32BE(4) });
          } else if (type === 5) {
            events.push({ type: "pointer", mask: message.readUInt8(1), x: message.readUInt16BE(2), y: message.readUInt16BE(4) });
          } else {
            events.push({ type: "cutText", text: message.subarray(8).toString("latin1") });
          }
        }
      }
    });
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => {
      done({
        port: server.address().port,
        events,
        close: () =>
          new Promise((closed) => {
            for (const socket of sockets) socket.destroy();
            server.close(() => closed());
          }),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf("--port");
  const started = await startRfbServer({ port: at > 0 ? Number(process.argv[at + 1]) : 5901 });
  console.log(`RFB test server on 127.0.0.1:${started.port}`);
}
