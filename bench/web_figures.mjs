// Figures of the browser build, each run side by side with its baseline (not timed tests):
//   node bench/web_figures.mjs [size|start|frames|memory|speed ...]   (default: all)
// size    what a first visit fetches, raw, gzip -9 and brotli -q 11
// start   time to the sign-in screen's first frame, in headless Chromium as a phone with a
//         4x CPU slowdown, from a server that answers each request after 150 ms and sends at
//         1.6 Mbit/s (gzip); first visit, then a second one from the service worker
// frames  frame times of the play screen during a match, from requestAnimationFrame
//         timestamps, at 412x915 DPR 2.625, with WebGL and with the software renderer
// memory  the wasm heap after a whole match (the heap only grows, so this is its peak)
// speed   the headless demo in WebAssembly under node against the native match_speed_bench,
//         the same 20 seeds, alternately on one core (CARROM_BENCH_CPU, default 8), as realtime_ratio
// planner the computer's thinking at Hard per turn (shots played out, milliseconds, the longest
//         slice) in the WebAssembly demo under node against the native ai_strength_bench, the
//         same 20 Carrom seeds, alternately on one core
// lighthouse  Lighthouse's mobile preset (simulated slow 4G, 4x CPU slowdown) on the site, served
//         with gzip, beside a bare page from the same server as the floor: performance score,
//         first contentful paint, time to interactive. Not in the default set: its packages
//         (bench/lighthouse, pinned by their lock) are installed on first use.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { launch, openGame, root, serve, site, state, tapWidget, until, activeButtons, chromiumPath } from '../tests/web/phone.mjs';

const want = new Set(process.argv.slice(2).length ? process.argv.slice(2) : ['size', 'start', 'frames', 'memory', 'speed', 'planner']);
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };

if (want.has('size')) {
  let raw = 0, gz = 0, br = 0;
  for (const f of readdirSync(site).sort()) {
    const body = readFileSync(join(site, f));
    const g = gzipSync(body, { level: 9 }).length;
    const b = brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    raw += body.length; gz += g; br += b;
    console.log(`size ${f}: ${body.length} raw, ${g} gzip, ${b} brotli`);
  }
  console.log(`size first visit: ${mb(raw)} raw, ${mb(gz)} gzip, ${mb(br)} brotli`);
}

async function toMatch(page) {
  const has = async (p) => (await activeButtons(page)).has(p);
  await until(page, () => has('SignIn/GuestBtn'), 20000, 'sign-in');
  await tapWidget(page, 'SignIn/GuestBtn');
  await until(page, () => has('Home/PlayComputerBtn'), 20000, 'home');
  await tapWidget(page, 'Home/PlayComputerBtn');
  await until(page, () => has('City/Carousel/Delhi/PlayBtn'), 10000, 'cities');
  await tapWidget(page, 'City/Carousel/Delhi/PlayBtn');
  await until(page, async () => (await has('PlayArea/PauseBtn')) && (await state(page)).SpawnManager.State === 'Play', 30000, 'the match');
}

const server = want.has('start') || want.has('frames') || want.has('memory') ? await serve() : null;
try {
  if (want.has('start')) {
    // The site over a slow link: 150 ms a request and 1.6 Mbit/s shared, gzip as a web host
    // would send it over http, and a 4x slower CPU.
    const slow = await serve(site, 0, { CARROM_SERVE_LATENCY_MS: '150', CARROM_SERVE_BYTES_PER_S: String(1.6e6 / 8), CARROM_SERVE_GZIP: '1' });
    const b = await launch();
    try {
      const page = b.context.pages()[0] || await b.context.newPage();
      const cdp = await b.context.newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      const t0 = Date.now();
      await page.goto(slow.url);
      await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 300000, polling: 50 });
      const running = Date.now() - t0;
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      console.log(`start first visit (150 ms, 1.6 Mbit/s, gzip, 4x CPU): game drawing after ${running} ms, first frame shown after ${Date.now() - t0} ms`);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await until(page, () => page.evaluate(async () => {
        for (const k of await caches.keys()) if (await (await caches.open(k)).match('carrom.data')) return true;
        return false;
      }), 300000, 'the site in the cache');
      await page.reload();
      const t1 = Date.now();
      await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 300000, polling: 50 });
      console.log(`start second visit (same link and CPU, files from the service worker): game drawing after ${Date.now() - t1} ms`);
    } finally { await b.close(); await slow.stop(); }
  }
  if (want.has('frames')) {
    for (const software of [false, true]) {
      const b = await launch({ software });
      try {
        const page = await openGame(b.context, server.url, { query: software ? 'renderer=software' : '' });
        await toMatch(page);
        const times = await page.evaluate(() => new Promise((done) => {
          const ts = [];
          const tick = (t) => { ts.push(t); if (ts.length < 301) requestAnimationFrame(tick); else done(ts); };
          requestAnimationFrame(tick);
        }));
        const d = times.slice(1).map((t, i) => t - times[i]);
        const renderer = await page.evaluate(() => window.carrom.renderer);
        console.log(`frames ${renderer}: p50 ${pct(d, 0.5).toFixed(1)} ms, p99 ${pct(d, 0.99).toFixed(1)} ms over ${d.length} frames`);
      } finally { await b.close(); }
    }
  }
  if (want.has('memory')) {
    const b = await launch();
    try {
      const page = await openGame(b.context, server.url, { query: 'auto-player' });
      await toMatch(page);
      const startHeap = await page.evaluate(() => Module.HEAPU8.length);
      await until(page, async () => {
        await page.evaluate(() => window.carrom.fastForward(60));
        const s = await state(page);
        return ['Win', 'Loss'].includes(s.SpawnManager && s.SpawnManager.State);
      }, 200000, 'the end of the match');
      const heap = await page.evaluate(() => Module.HEAPU8.length);
      console.log(`memory wasm heap: ${mb(startHeap)} when the match starts, ${mb(heap)} at its end (peak)`);
    } finally { await b.close(); }
  }
} finally {
  if (server) await server.stop();
}

if (want.has('speed')) {
  const wasm = join(root, 'build-web', 'game', 'src', 'platform', 'web', 'carrom.js');
  const bench = join(root, 'build', 'bench', 'match_speed_bench');
  statSync(wasm); statSync(bench);
  const cpu = process.env.CARROM_BENCH_CPU || '8';  // one core of the benchmark set
  for (let round = 1; round <= 2; round++) {
    const n = execFileSync('taskset', ['-c', cpu, bench, '--benchmark_filter=Carrom', '--benchmark_format=json'], { encoding: 'utf8' });
    const native = JSON.parse(n).benchmarks[0].realtime_ratio;
    const w = execFileSync('taskset', ['-c', cpu, process.execPath, '--no-experimental-fetch', wasm, '--headless', '--demo', '--seeds', '1-20'],
      { encoding: 'utf8', cwd: join(root, 'build-web', 'game', 'src', 'platform', 'web') });
    const web = Number(/realtime_ratio ([\d.]+)/.exec(w)[1]);
    console.log(`speed round ${round}: native realtime_ratio ${native.toFixed(0)}, wasm under node ${web.toFixed(0)}: ${(web / native).toFixed(2)} of native`);
  }
}

if (want.has('planner')) {
  const wasm = join(root, 'build-web', 'game', 'src', 'platform', 'web', 'carrom.js');
  const bench = join(root, 'build', 'bench', 'ai_strength_bench');
  statSync(wasm); statSync(bench);
  const cpu = process.env.CARROM_BENCH_CPU || '8';  // one core of the benchmark set
  const figures = (text) => {
    const m = /thinking turns (\d+) shots (\d+)\/(\d+) ms ([\d.]+)\/([\d.]+) slice_ms ([\d.]+)\/([\d.]+)/.exec(text);
    return { turns: +m[1], shots: `${m[2]}/${m[3]}`, ms: [+m[4], +m[5]], slice: [+m[6], +m[7]] };
  };
  const show = (f) => `${f.turns} turns, shots ${f.shots}, ms ${f.ms[0]}/${f.ms[1]}, slice_ms ${f.slice[0]}/${f.slice[1]}`;
  for (let round = 1; round <= 2; round++) {
    const n = execFileSync('taskset', ['-c', cpu, bench, '--matches', '20', '--jobs', '1', '--mode', '0', '--difficulty', '2'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const native = figures(n.split('\n').find((l) => l.startsWith('Carrom Hard')));
    const w = execFileSync('taskset', ['-c', cpu, process.execPath, '--no-experimental-fetch', wasm, '--headless', '--demo', '--seeds', '1-20', '--difficulty', '2'],
      { encoding: 'utf8', cwd: join(root, 'build-web', 'game', 'src', 'platform', 'web') });
    const web = figures(w);
    console.log(`planner round ${round}: native ${show(native)}; wasm under node ${show(web)}; median ms ${(web.ms[0] / native.ms[0]).toFixed(2)} of native, longest slice ${(web.slice[1] / native.slice[1]).toFixed(2)} of native`);
  }
}

if (want.has('lighthouse')) {
  const dir = join(root, 'bench', 'lighthouse');
  if (!existsSync(join(dir, 'node_modules', 'lighthouse')))
    execFileSync('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error'], { cwd: dir, stdio: 'inherit' });
  const { default: lighthouse } = await import(join(dir, 'node_modules', 'lighthouse', 'core', 'index.js'));
  const chromeLauncher = await import(join(dir, 'node_modules', 'chrome-launcher', 'dist', 'index.js'));
  const bare = mkdtempSync(join(tmpdir(), 'carrom-bare-'));
  writeFileSync(join(bare, 'index.html'), '<!doctype html><meta name="viewport" content="width=device-width"><title>bare</title><p>bare page');
  const sites = [['site', await serve(site, 0, { CARROM_SERVE_GZIP: '1' })], ['bare page', await serve(bare, 0)]];
  try {
    for (const [name, s] of sites) {
      const chrome = await chromeLauncher.launch({ chromePath: chromiumPath(),
        chromeFlags: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'] });
      try {
        const r = await lighthouse(s.url, { port: chrome.port, output: 'json', onlyCategories: ['performance'], logLevel: 'error' });
        const a = r.lhr.audits;
        const sec = (k) => (a[k].numericValue / 1000).toFixed(1) + ' s';
        console.log(`lighthouse ${name}: score ${Math.round(r.lhr.categories.performance.score * 100)}, first contentful paint ` +
          `${sec('first-contentful-paint')}, largest ${sec('largest-contentful-paint')}, interactive ${sec('interactive')}, ` +
          `total blocking ${sec('total-blocking-time')}, speed index ${sec('speed-index')}`);
        // What the interactive time waits for: the page's longest main-thread tasks.
        const tasks = (a['long-tasks'].details && a['long-tasks'].details.items) || [];
        for (const t of tasks.slice(0, 6))
          console.log(`lighthouse ${name}:   long task ${Math.round(t.duration)} ms at ${Math.round(t.startTime)} ms (${t.url})`);
        if (process.env.CARROM_LIGHTHOUSE_JSON) writeFileSync(`${process.env.CARROM_LIGHTHOUSE_JSON}-${name.replace(/ /g, '_')}.json`, JSON.stringify(r.lhr));
      } finally {
        await chrome.kill();
      }
    }
  } finally {
    for (const [, s] of sites) await s.stop();
    rmSync(bare, { recursive: true, force: true });
  }
}
