// A static server for the site on loopback: node serve.mjs DIR PORT (0: any free port; the
// port taken is printed as "listening PORT"). CARROM_SERVE_LATENCY_MS and CARROM_SERVE_BYTES_PER_S
// make it a slow network, for the start figure (Chromium does not throttle loopback), and
// CARROM_SERVE_GZIP=1 sends gzip to a browser that takes it, as a web host would;
// CARROM_SERVE_LOG=1 prints each answer on stderr.
import { createServer } from 'node:http';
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
server.listen(Number(portArg || 0), '127.0.0.1', () => console.log(`listening ${server.address().port}`));
