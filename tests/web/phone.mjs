// What the browser tests and figures share: the site served on a free loopback port, and
// Debian's Chromium driven by playwright-core as a phone (412x915 CSS pixels, DPR 2.625, touch).
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const root = join(here, '..', '..');
export const site = process.env.CARROM_WEB_SITE || join(root, 'build-web', 'site');

export const PHONE = {
  viewport: { width: 412, height: 915 },
  deviceScaleFactor: 2.625,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
    'Chrome/156.0.0.0 Mobile Safari/537.36',
};

// Chromium from the CARROM_CHROMIUM setting, else the one on PATH.
export function chromiumPath() {
  if (process.env.CARROM_CHROMIUM) return process.env.CARROM_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (set CARROM_CHROMIUM)');
}

// Serves the site; resolves with { url, stop } once the server has its port.
export function serve(dir = site, port = 0, env = {}) {
  if (!existsSync(join(dir, 'index.html'))) throw new Error(`no site in ${dir}: run scripts/web first`);
  const child = spawn(process.execPath, [join(here, 'serve.mjs'), dir, String(port)],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, ...env } });
  return new Promise((ok, bad) => {
    const timer = setTimeout(() => { child.kill('SIGKILL'); bad(new Error('server did not start')); }, 10000);
    child.stdout.on('data', (d) => {
      const m = /listening (\d+)/.exec(String(d));
      if (!m) return;
      clearTimeout(timer);
      const p = Number(m[1]);
      ok({
        url: `${env.CARROM_SERVE_CERT ? 'https' : 'http'}://127.0.0.1:${p}/`,
        port: p,
        stop: () => new Promise((done) => {
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once('exit', () => done());
          process.kill(child.pid, 'SIGTERM');
        }),
      });
    });
    child.once('exit', (code) => bad(new Error(`server exited ${code}`)));
  });
}

// A browser with a fresh profile folder of its own; `close` also removes the folder.
export async function launch({ software = false, args: extra = [] } = {}) {
  const userDir = mkdtempSync(join(tmpdir(), 'carrom-chromium-'));
  const args = ['--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-quic', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (software) args.push('--disable-webgl', '--disable-webgl2');
  args.push(...extra);
  const context = await chromium.launchPersistentContext(userDir, {
    executablePath: chromiumPath(), headless: true, args, ...PHONE, timeout: 30000,
    // playwright lets pages play sound unasked; a phone's browser does not.
    ignoreDefaultArgs: extra.some((a) => a.startsWith('--autoplay-policy')) ? ['--autoplay-policy=no-user-gesture-required'] : [],
  });
  return {
    context,
    close: async () => { await context.close().catch(() => {}); rmSync(userDir, { recursive: true, force: true }); },
  };
}

// Opens the game and waits until it draws; returns the page.
export async function openGame(context, url, { query = '' } = {}) {
  const page = context.pages()[0] && context.pages()[0].url() === 'about:blank' ? context.pages()[0] : await context.newPage();
  await page.goto(url + (query ? '?' + query : ''));
  await page.waitForFunction(() => window.carrom && window.carrom.state !== 'loading', null, { timeout: 60000 });
  const state = await page.evaluate(() => window.carrom.state);
  if (state !== 'running') throw new Error('the game did not start: ' + await page.textContent('#message'));
  return page;
}

// The game's automation protocol, from the page.
export const command = (page, line) => page.evaluate((l) => window.carrom.command(l), line);
export async function state(page) {
  const answer = await command(page, 'state');
  if (!answer.startsWith('ok ')) throw new Error('state: ' + answer);
  return JSON.parse(answer.slice(3));
}

// Touches through the DevTools protocol, as a finger would: down, moves a frame apart, up.
export async function touch(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return {
    async drag(from, to, steps = 8) {
      await send('touchStart', [{ x: from[0], y: from[1] }]);
      await frame();
      for (let i = 1; i <= steps; i++) {
        const t = i / steps;
        await send('touchMove', [{ x: from[0] + (to[0] - from[0]) * t, y: from[1] + (to[1] - from[1]) * t }]);
        await frame();
      }
      await send('touchEnd', []);
      await frame();
    },
    async tap(at) {
      await send('touchStart', [{ x: at[0], y: at[1] }]);
      await frame();
      await send('touchEnd', []);
      await frame();
    },
  };
}

export const locate = (page, what) => page.evaluate((w) => window.carrom.locate(w), what);

// Taps a widget by its path; fails when it is not on screen.
export async function tapWidget(page, path) {
  const at = await locate(page, 'widget ' + path);
  if (!at) throw new Error('no active widget ' + path);
  await (await touch(page)).tap(at);
}

export async function activeButtons(page) {
  const tree = JSON.parse((await command(page, 'tree')).slice(3));
  return new Set(tree.filter((t) => t.active).map((t) => t.path));
}

// Polls `probe` (a function of the page) until it returns something truthy, for at most `ms`.
export async function until(page, probe, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await page.waitForTimeout(200);
  }
}
