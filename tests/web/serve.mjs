// A static server for the site on loopback: node serve.mjs DIR PORT (0: any free port; the
// port taken is printed as "listening PORT"). CARROM_SERVE_LATENCY_MS and CARROM_SERVE_BYTES_PER_S
// make it a slow network, for the start figure (Chromium does not throttle loopback), and
// CARROM_SERVE_GZIP=1 sends gzip to a browser that takes it, as a web host would;
// CARROM_SERVE_LOG=1 prints each answer on stderr.
// CARROM_SERVE_CERT and CARROM_SERVE_KEY (PEM files) serve it by https, and CARROM_SERVE_WS
// (ws:// or wss:// URL, with CARROM_SERVE_WS_CA the PEM file to trust) passes WebSocket upgrades
// of /ws on to that door, as a reverse proxy in front of the site does.
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { connect as connectTcp } from 'node:net';
import { connect as connectTls } from 'node:tls';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';

const [dir, portArg] = process.argv.slice(2);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};
const latency = Number(process.env.CARROM_SERVE_LATENCY_MS || 0);
const rate = Number(process.env.CARROM_SERVE_BYTES_PER_S || 0);
const gzip = process.env.CARROM_SERVE_GZIP === '1';
const gzipped = new Map();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// One link for every response, as a phone's connection is shared by its requests.
let linkFreeAt = 0;
async function send(res, body) {
  if (!rate) { res.end(body); return; }
  const chunk = 16384;
  for (let off = 0; off < body.length; off += chunk) {
    const start = Math.max(Date.now(), linkFreeAt);
    const piece = body.subarray(off, off + chunk);
    linkFreeAt = start + (piece.length / rate) * 1000;
    await sleep(linkFreeAt - Date.now());
    res.write(piece);
  }
  res.end();
}
const tls = process.env.CARROM_SERVE_CERT
  ? { cert: readFileSync(process.env.CARROM_SERVE_CERT), key: readFileSync(process.env.CARROM_SERVE_KEY) } : null;
const createServer = tls ? (handler) => createHttps(tls, handler) : createHttp;
const server = createServer(async (req, res) => {
  if (latency) await sleep(latency);
  let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  if (path.endsWith('/')) path += 'index.html';
  // CARROM_SERVE_SETTINGS: a settings file served as the site's own (tests point the game at
  // stand-in services with it).
  const file = path === '/settings.json' && process.env.CARROM_SERVE_SETTINGS
    ? process.env.CARROM_SERVE_SETTINGS : normalize(join(dir, path));
  if (file !== process.env.CARROM_SERVE_SETTINGS && !file.startsWith(normalize(dir))) { res.writeHead(403).end(); return; }
  try {
    let body = await readFile(file);
    // A validator, as a web host sends one: the browser's cache asks again and gets 304.
    const etag = '"' + createHash('sha1').update(body).digest('hex').slice(0, 20) + '"';
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache', ETag: etag };
    if (req.headers['if-none-match'] === etag) {
      if (process.env.CARROM_SERVE_LOG) console.error(`${req.method} ${path} 304`);
      res.writeHead(304, headers).end();
      return;
    }
    if (gzip && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      if (!gzipped.has(file)) gzipped.set(file, gzipSync(body, { level: 9 }));
      body = gzipped.get(file);
      headers['Content-Encoding'] = 'gzip';
    }
    res.writeHead(200, headers);
    if (process.env.CARROM_SERVE_LOG) console.error(`${req.method} ${path} 200 ${body.length}`);
    await send(res, body);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
  }
});
if (process.env.CARROM_SERVE_WS) {
  const door = new URL(process.env.CARROM_SERVE_WS);
  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    if (new URL(req.url, 'http://x').pathname !== '/ws') { socket.destroy(); return; }
    const to = { host: door.hostname, port: Number(door.port) };
    const upstream = door.protocol === 'wss:'
      ? connectTls({ ...to, ca: readFileSync(process.env.CARROM_SERVE_WS_CA) }, pass) : connectTcp(to, pass);
    function pass() {
      let request = `${req.method} ${req.url} HTTP/1.1\r\n`;
      for (let i = 0; i < req.rawHeaders.length; i += 2) request += `${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}\r\n`;
      upstream.write(request + '\r\n');
      upstream.write(head);
      socket.pipe(upstream).pipe(socket);
    }
    upstream.on('error', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
  });
}
server.listen(Number(portArg || 0), '127.0.0.1', () => console.log(`listening ${server.address().port}`));
