// Online play from the browser: pages of the site against a real carrom-server on loopback,
// through its WebSocket door, and desktop games (headless, automatic player) by ENet. Needs
// scripts/web's site and the native build's carrom and carrom-server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { command, launch, openGame, root, serve } from './phone.mjs';

const T = { timeout: 240000 };
const bin = process.env.CARROM_NATIVE_BIN || join(root, 'build', 'src', 'app');
const serverBin = join(bin, 'carrom-server');
const gameBin = join(bin, 'carrom');

// A process whose stdout is read a line at a time; stopped by its own pid.
function child(file, args) {
  const p = spawn(file, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiting = [];
  createInterface({ input: p.stdout }).on('line', (l) => {
    const w = waiting.shift();
    if (w) w(l); else lines.push(l);
  });
  p.once('exit', () => { for (const w of waiting.splice(0)) w(null); });
  return {
    p,
    line: (ms = 20000) => lines.length ? Promise.resolve(lines.shift()) : new Promise((ok, bad) => {
      const t = setTimeout(() => bad(new Error(`${file}: no line in ${ms} ms`)), ms);
      waiting.push((l) => { clearTimeout(t); ok(l); });
    }),
    stop: (signal = 'SIGTERM') => new Promise((done) => {
      if (p.exitCode !== null || p.signalCode !== null) return done();
      p.once('exit', () => done());
      process.kill(p.pid, signal);
    }),
  };
}

function freePort() {
  return new Promise((ok) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
}

// carrom-server on free loopback ports with its WebSocket door open to the site's origin, and
// its /metrics.
async function roomServer(origin, extra = []) {
  const s = child(serverBin, ['--port', '0', '--ws-port', '0', '--http-port', String(await freePort()), '--ws-origin', origin,
    '--log-level', 'warning', ...extra]);
  const enet = /listening on 127\.0\.0\.1:(\d+)/.exec(await s.line());
  const http = /http on 127\.0\.0\.1:(\d+)/.exec(await s.line());
  const ws = /websocket on 127\.0\.0\.1:(\d+)/.exec(await s.line());
  if (!enet || !ws || !http) { await s.stop('SIGKILL'); throw new Error('carrom-server did not start'); }
  const metrics = async () => (await fetch(`http://127.0.0.1:${http[1]}/metrics`)).text();
  return { ...s, port: Number(enet[1]), ws: `ws://127.0.0.1:${ws[1]}`, metrics };
}

// What a match needs of a player, whether a page or a desktop game: its automation protocol
// and a way to let game time pass.
class PageDevice {
  constructor(name, page) { this.name = name; this.page = page; }
  async cmd(line) {
    const a = await command(this.page, line);
    if (!a.startsWith('ok')) throw new Error(`${this.name}: '${line}' answered '${a.slice(0, 200)}'`);
    return a.slice(3);
  }
  // Undrawn frames; the page's own event loop (the WebSocket's messages) runs in between.
  async run(seconds) {
    for (let t = 0; t < seconds; t += 0.25) {
      await this.page.evaluate(() => window.carrom.fastForward(0.25));
      await this.page.waitForTimeout(2);
    }
  }
  async state() { return JSON.parse(await this.cmd('state')); }
}

class DesktopDevice {
  constructor(name, dir, settings, seed) {
    this.name = name;
    this.c = child(gameBin, ['--headless', '--automation', '--auto-player', '--seed', String(seed), '--data', dir,
      '--settings', settings]);
  }
  async cmd(line) {
    this.c.p.stdin.write(line + '\n');
    const a = await this.c.line(60000);
    if (a === null || !a.startsWith('ok')) throw new Error(`${this.name}: '${line}' answered '${a}'`);
    return a.slice(3);
  }
  async run(seconds) { await this.cmd(`run ${seconds}`); }
  async state() { return JSON.parse(await this.cmd('state')); }
  async close() {
    try { this.c.p.stdin.end('quit\n'); } catch { /* gone */ }
    await Promise.race([new Promise((r) => this.c.p.once('exit', r)), new Promise((r) => setTimeout(r, 10000))]);
    await this.c.stop('SIGKILL');
  }
}

async function runUntil(devices, done, what, seconds = 60, step = 0.25) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    await Promise.all(devices.map((d) => d.run(step)));
    if (await done()) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
  }
}

async function toHome(d) {
  await d.run(2);
  if ((await d.cmd('active SignIn/GuestBtn')) === 'true') await d.cmd('click SignIn/GuestBtn');
  await d.run(1);
  assert.equal(await d.cmd('active Home/OnlineBtn'), 'true', `${d.name} is home`);
}

const connection = async (d) => (await d.state()).Online.Connection;

// Both open the lobby, `a` makes a private room, `b` joins it by its code. Returns the code.
async function meet(a, b) {
  const both = [a, b];
  for (const d of both) await toHome(d);
  for (const d of both) await d.cmd('click Home/OnlineBtn');
  await runUntil(both, async () => (await connection(a)) === 'ConnectedToMaster' && (await connection(b)) === 'ConnectedToMaster',
    'both connected', 30);
  await a.cmd('click Lobby/JoinWindow/CreateFreeStyleBtn');
  await runUntil(both, async () => (await a.state()).Online.Room !== null, 'the room', 20);
  const code = await a.cmd('text Lobby/CreatedRoomWindow/CodeTxt');
  assert.match(code, /^[A-Z1-9]{6}$/);
  await b.cmd('type Lobby/JoinWindow/JoinField ' + code.toLowerCase());
  await b.cmd('click Lobby/JoinWindow/JoinBtn');
  await runUntil(both, async () => (await b.state()).Online.Room === code, 'the join', 20);
  await runUntil(both, async () => (await a.state()).Online.StartButton, "the master's start button", 20);
  await a.cmd('click Lobby/CreatedRoomWindow/StartBtn');
  await runUntil(both, async () => (await a.state()).Online.Started && (await b.state()).Online.Started, 'the start', 20);
  return code;
}

// Plays until both show a result (or `stopAfter` turn changes); returns both states.
async function play(a, b, stopAfter = 0) {
  let sa, sb;
  await runUntil([a, b], async () => {
    [sa, sb] = [await a.state(), await b.state()];
    if (stopAfter && sa.Online.Turns.length >= stopAfter) return true;
    return [sa, sb].every((s) => ['Win', 'Loss'].includes(s.SpawnManager.State));
  }, 'the end of the match', 200, 1);
  return [sa, sb];
}

function assertOpposite(sa, sb) {
  assert.deepEqual(new Set([sa.SpawnManager.State, sb.SpawnManager.State]), new Set(['Win', 'Loss']),
    `opposite results, not ${sa.SpawnManager.State} and ${sb.SpawnManager.State}`);
  assert.equal(sa.Online.Turns.length, sb.Online.Turns.length, 'both saw the same turns');
}

let site;
before(async () => {
  if (!existsSync(serverBin) || !existsSync(gameBin)) throw new Error(`no native build in ${bin}`);
  site = await serve();
});
after(async () => { if (site) await site.stop(); });
const origin = () => `http://127.0.0.1:${site.port}`;

// A throwaway certificate for `host` and 127.0.0.1, and the SHA-256 of its public key, by which
// Chromium is told to trust it (--ignore-certificate-errors-spki-list) and nothing else.
function certificate(dir, name, host) {
  const cert = join(dir, name + '.pem');
  const key = join(dir, name + '-key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
    '-out', cert, '-subj', `/CN=${host}`, '-addext', `subjectAltName=DNS:${host},IP:127.0.0.1`, '-days', '1'], { stdio: 'ignore' });
  const spki = new X509Certificate(readFileSync(cert)).publicKey.export({ type: 'spki', format: 'der' });
  return { cert, key, spki: createHash('sha256').update(spki).digest('base64') };
}

// The site by https on a host by name, which the browser maps to loopback (a page's rules on
// mixed content spare loopback addresses, not names), passing /ws on to a carrom-server whose
// door is wss on a certificate of its own. `browser()` launches a browser that trusts the two.
async function secureSite() {
  const host = 'carrom.test';
  const dir = mkdtempSync(join(tmpdir(), 'carrom-wss-'));
  const [siteCert, doorCert] = [certificate(dir, 'site', host), certificate(dir, 'door', host)];
  const sitePort = await freePort();
  const server = await roomServer(`https://${host}:${sitePort}`, ['--ws-cert', doorCert.cert, '--ws-key', doorCert.key]);
  const secure = await serve(undefined, sitePort, { CARROM_SERVE_CERT: siteCert.cert, CARROM_SERVE_KEY: siteCert.key,
    CARROM_SERVE_WS: server.ws.replace(/^ws:/, 'wss:'), CARROM_SERVE_WS_CA: doorCert.cert });
  const args = [`--host-resolver-rules=MAP ${host} 127.0.0.1`, `--ignore-certificate-errors-spki-list=${siteCert.spki},${doorCert.spki}`];
  return {
    server,
    url: secure.url.replace('127.0.0.1', host),
    door: server.ws.replace(/^ws:\/\/127\.0\.0\.1/, `wss://${host}`),
    browser: () => launch({ args }),
    stop: async () => {
      await secure.stop();
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function browserPage(browser, server, seed) {
  return openGame(browser.context, site.url, { query: `auto-player&seed=${seed}&server=${encodeURIComponent(server)}` });
}

describe('online from the browser', () => {
  test('two pages make a private room by code and play a match to opposite results', T, async () => {
    const server = await roomServer(origin());
    const [ba, bb] = [await launch(), await launch()];
    try {
      const a = new PageDevice('a', await browserPage(ba, server.ws, 5));
      const b = new PageDevice('b', await browserPage(bb, server.ws, 6));
      await meet(a, b);
      const [sa, sb] = await play(a, b);
      assertOpposite(sa, sb);
    } finally {
      await ba.close();
      await bb.close();
      await server.stop();
    }
  });

  test('a page and a desktop game by ENet play one match', T, async () => {
    const server = await roomServer(origin());
    const dir = mkdtempSync(join(tmpdir(), 'carrom-desk-'));
    const settings = join(dir, 'settings.json');
    writeFileSync(settings, JSON.stringify({ room_server_host: '127.0.0.1', room_server_port: server.port,
      internet_check_url: site.url + 'index.html' }));
    const browser = await launch();
    const desk = new DesktopDevice('desk', join(dir, 'data'), settings, 7);
    try {
      const web = new PageDevice('web', await browserPage(browser, server.ws, 8));
      await meet(desk, web);
      const [sd, sw] = await play(desk, web);
      assertOpposite(sd, sw);
    } finally {
      await desk.close();
      await browser.close();
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  // Each page comes in through a node of its own; whichever node the room is placed on, the
  // other page reaches it by a redirect to that node's WebSocket door.
  test('in a fleet, a page that came in through one node joins a room on the other by its redirect', T, async (t) => {
    let redisBin;
    try { redisBin = execFileSync('sh', ['-c', 'command -v redis-server'], { encoding: 'utf8' }).trim(); } catch { /* none */ }
    if (!redisBin) return t.skip('redis-server is not installed (scripts/deps installs it)');
    const redisPort = await freePort();
    const redis = child(redisBin, ['--port', String(redisPort), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no',
      '--protected-mode', 'no', '--loglevel', 'warning']);
    const nodes = [];
    const [ba, bb] = [await launch(), await launch()];
    try {
      for (const id of ['node-a', 'node-b'])
        nodes.push(await roomServer(origin(), ['--directory', `redis://127.0.0.1:${redisPort}`, '--node-id', id,
          '--heartbeat-ms', '100', '--expiry-ms', '600']));
      await new Promise((r) => setTimeout(r, 500));  // both registered, each sees the other
      const a = new PageDevice('a', await browserPage(ba, nodes[0].ws, 11));
      const b = new PageDevice('b', await browserPage(bb, nodes[1].ws, 12));
      await meet(a, b);
      const m = await Promise.all(nodes.map((n) => n.metrics()));
      const holder = /carrom_rooms 1\b/.test(m[0]) ? 0 : 1;
      assert.match(m[holder], /carrom_rooms 1\b/, 'the room is on one node');
      assert.match(m[1 - holder], /carrom_rooms 0\b/, 'and on one only');
      assert.match(m[holder], /carrom_connections_by_transport\{transport="websocket"\} 2\b/, 'both pages on it');
      assert.match(m[1 - holder], /carrom_connections_by_transport\{transport="websocket"\} 0\b/, 'none left on the other');
      const [sa, sb] = await play(a, b);
      assertOpposite(sa, sb);
    } finally {
      await ba.close();
      await bb.close();
      for (const n of nodes) await n.stop();
      await redis.stop();
    }
  });

  test('pages served by https meet in a private room over wss, by the door itself and through the site', T, async () => {
    const site = await secureSite();
    const [ba, bb] = [await site.browser(), await site.browser()];
    try {
      const pa = await openGame(ba.context, site.url, { query: `auto-player&seed=13&server=${encodeURIComponent(site.door)}` });
      const pb = await openGame(bb.context, site.url, { query: 'auto-player&seed=14' });
      const [a, b] = [new PageDevice('a', pa), new PageDevice('b', pb)];
      const refused = new Set();
      for (const d of [a, b]) d.page.on('console', (m) => { if (/WebSocket/i.test(m.text())) refused.add(`${d.name}: ${m.text()}`); });
      try {
        await meet(a, b);
      } catch (e) {
        throw new Error(`${e.message}; the pages' WebSocket errors: ${[...refused].join(' | ') || 'none'}`);
      }
      assert.match(await site.server.metrics(), /carrom_connections_by_transport\{transport="websocket"\} 2\b/, 'both pages on the door');
      await play(a, b, 2);
    } finally {
      await ba.close();
      await bb.close();
      await site.stop();
    }
  });

  test('a page on https told to use ws:// is refused by the browser and says the service cannot be reached', T, async () => {
    const site = await secureSite();
    const browser = await site.browser();
    try {
      const page = await openGame(browser.context, site.url,
        { query: `auto-player&seed=15&server=${encodeURIComponent(site.door.replace(/^wss:/, 'ws:'))}` });
      const mixed = new Promise((ok) => page.on('console', (m) => { if (/Mixed Content/.test(m.text())) ok(); }));
      const d = new PageDevice('page', page);
      await toHome(d);
      await d.cmd('click Home/OnlineBtn');
      await runUntil([d], async () => (await d.state()).Online.LobbyMessage, 'the lobby message', 10);
      const s = await d.state();
      assert.equal(s.Online.Connection, 'Disconnected');
      assert.equal(s.Online.LobbyMessage, 'Cannot reach the game server.');
      await mixed;
      await d.run(3);  // the lobby tries again, and the page goes on
      assert.equal(await page.evaluate(() => window.carrom.state), 'running');
    } finally {
      await browser.close();
      await site.stop();
    }
  });

  test('a tab closed mid-match loses it, and the other player is told and wins', T, async () => {
    const server = await roomServer(origin());
    const [ba, bb] = [await launch(), await launch()];
    try {
      const a = new PageDevice('a', await browserPage(ba, server.ws, 9));
      const b = new PageDevice('b', await browserPage(bb, server.ws, 10));
      await meet(a, b);
      await play(a, b, 2);
      await b.page.close();
      await runUntil([a], async () => (await a.state()).SpawnManager.State !== 'Play', 'the win by leaving', 60, 0.5);
      const sa = await a.state();
      assert.equal(sa.SpawnManager.State, 'Win');
      assert.equal(sa.Online.Players.length, 1, 'the closed tab left the room');
    } finally {
      await ba.close();
      await bb.close();
      await server.stop();
    }
  });
});
