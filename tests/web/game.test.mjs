// The browser build in headless Chromium emulating a phone: input goes in as touch events, the
// game's state is read through its automation protocol. Needs scripts/web's site.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  activeButtons, command, launch, locate, openGame, root, serve, site, state, tapWidget, touch, until,
} from './phone.mjs';

const T = { timeout: 120000 };

async function active(page, path) {
  return (await activeButtons(page)).has(path);
}

async function toHome(page) {
  await until(page, async () => (await active(page, 'SignIn/GuestBtn')) || active(page, 'Home/PlayComputerBtn'), 20000, 'sign-in or home');
  if (await active(page, 'SignIn/GuestBtn')) await tapWidget(page, 'SignIn/GuestBtn');
  await until(page, () => active(page, 'Home/PlayComputerBtn'), 20000, 'the home screen');
}

// From home: the first city, through the opponent search, until the player may shoot.
async function startMatch(page) {
  await tapWidget(page, 'Home/PlayComputerBtn');
  await until(page, () => active(page, 'City/Carousel/Delhi/PlayBtn'), 10000, 'the city screen');
  await tapWidget(page, 'City/Carousel/Delhi/PlayBtn');
  await until(page, async () => {
    const s = await state(page);
    return s.SpawnManager && s.SpawnManager.State === 'Play' && (await active(page, 'PlayArea/PauseBtn'));
  }, 30000, 'the match');
  if (await active(page, 'PlayArea/Tips/GotItBtn')) await tapWidget(page, 'PlayArea/Tips/GotItBtn');
}

let server;
before(async () => { server = await serve(); });
after(async () => { if (server) await server.stop(); });

// Each test gets a browser of its own, so each starts on a fresh profile.
async function withGame(fn, { query = '' } = {}) {
  const b = await launch();
  try {
    const page = await openGame(b.context, server.url, { query });
    return await fn(page, b.context);
  } finally {
    await b.close();
  }
}

describe('the game on a phone', () => {
  test('a first start goes to sign-in, then as a guest to home', T, () => withGame(async (page) => {
    await until(page, () => active(page, 'SignIn/GuestBtn'), 20000, 'sign-in');
    assert.equal(await active(page, 'Home/PlayComputerBtn'), false);
    await tapWidget(page, 'SignIn/GuestBtn');
    await until(page, () => active(page, 'Home/PlayComputerBtn'), 20000, 'home');
    const canvas = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.ok(Math.abs(canvas[0] - 412 * 2.625) <= 1 && Math.abs(canvas[1] - 915 * 2.625) <= 1,
      `the canvas has the screen's device pixels, not ${canvas}`);
  }));

  test('a shot by touch: slide the striker, pull back, let go; the pieces move and the turn follows the rules', T,
    () => withGame(async (page) => {
      await toHome(page);
      await startMatch(page);
      const fingers = await touch(page);
      const before = await state(page);
      const striker = before.SpawnManager.Player;
      // Slide along the baseline.
      await fingers.drag(await locate(page, `world ${striker.x} ${striker.y}`), await locate(page, `world 0.6 ${striker.y}`));
      const slid = (await state(page)).SpawnManager.Player;
      assert.ok(Math.abs(slid.x - 0.6) < 0.25, `the striker follows the finger along its line (x ${slid.x})`);
      assert.ok(Math.abs(slid.y - striker.y) < 1e-3);
      // Pull back towards the player and let go: the shot goes up the board.
      await fingers.drag(await locate(page, `world ${slid.x} ${slid.y}`), await locate(page, `world ${slid.x + 0.1} ${slid.y - 2.2}`), 12);
      await until(page, async () => (await state(page)).SpawnManager.TurnActive, 5000, 'the shot');
      await until(page, async () => !(await state(page)).SpawnManager.TurnActive, 30000, 'the rest after the shot');
      const afterShot = await state(page);
      const moved = afterShot.Pieces.filter((p, i) => Math.hypot(p.x - before.Pieces[i].x, p.y - before.Pieces[i].y) > 0.01);
      assert.ok(moved.length > 0, 'the shot moved pieces');
      const sm = afterShot.SpawnManager;
      const pocketedOwn = sm.BlackTeamCount > before.SpawnManager.BlackTeamCount;
      if (!pocketedOwn) assert.equal(sm.TurnMine, false, 'a shot that pockets nothing of its own passes the turn');
      else if (!sm.PlayerFouled) assert.equal(sm.TurnMine, true, 'a clean pocket of an own piece keeps the turn');
    }));

  test('a whole match of the automatic player reaches the result screen', T, () => withGame(async (page) => {
    await toHome(page);
    await startMatch(page);
    const result = await until(page, async () => {
      await page.evaluate(() => window.carrom.fastForward(60));
      const s = await state(page);
      return ['Win', 'Loss'].includes(s.SpawnManager && s.SpawnManager.State) && s.SpawnManager.State;
    }, 100000, 'the end of the match');
    await page.evaluate(() => window.carrom.fastForward(3));
    const screens = await activeButtons(page);
    const onResult = [...screens].some((p) => p.startsWith(result === 'Win' ? 'Success/' : 'GameOver/'));
    assert.ok(onResult, `the ${result} screen is open: ${[...screens].filter((p) => p.endsWith('Btn')).join(' ')}`);
  }, { query: 'auto-player' }));

  test('the browser\'s back opens the pause panel in a match and closes screens elsewhere', T, () => withGame(async (page) => {
    await toHome(page);
    await tapWidget(page, 'Home/PlayComputerBtn');
    await until(page, () => active(page, 'City/BackBtn'), 10000, 'the city screen');
    await page.goBack();
    await until(page, async () => !(await active(page, 'City/BackBtn')) && active(page, 'Home/PlayComputerBtn'), 5000, 'home again');
    await startMatch(page);
    await page.goBack();
    await until(page, () => active(page, 'Pause/ResumeBtn'), 5000, 'the pause panel');
    assert.equal(await page.evaluate(() => history.length > 1 && location.href.startsWith('http')), true, 'still on the game');
  }));

  test('a hidden page pauses the match', T, () => withGame(async (page) => {
    await toHome(page);
    await startMatch(page);
    // Headless Chromium keeps every tab visible: the page is told it is hidden as a phone's
    // app switch would tell it.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await until(page, () => active(page, 'Pause/ResumeBtn'), 5000, 'the pause panel');
  }));

  test('a second tab on the same profile is turned away', T, () => withGame(async (page, context) => {
    const second = await context.newPage();
    await second.goto(server.url);
    await second.waitForFunction(() => window.carrom && window.carrom.state === 'failed', null, { timeout: 20000 });
    assert.match(await second.textContent('#message'), /in use by another running game/);
    assert.equal(await page.evaluate(() => window.carrom.state), 'running');
  }));

  test('a purchase survives a reload', T, () => withGame(async (page) => {
    await toHome(page);
    const coins = (await state(page)).UIM.Coins;
    await tapWidget(page, 'Home/StoreBtn');
    await until(page, () => active(page, 'Store/Strikers/Striker2/BuyBtn'), 10000, 'the store');
    await tapWidget(page, 'Store/Strikers/Striker2/BuyBtn');
    await until(page, () => active(page, 'ConfirmBuy/YesBtn'), 5000, 'the prompt');
    await tapWidget(page, 'ConfirmBuy/YesBtn');
    const bought = await until(page, async () => {
      const c = Number((await command(page, 'prefs get Coins')).slice(3));
      return c < coins && c;
    }, 10000, 'the purchase');
    await page.evaluate(() => window.carrom.fastForward(1));
    await until(page, () => page.evaluate(() => window.carrom.saves > 0), 5000, 'a saved record');
    await page.reload();
    await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
    assert.equal(Number((await command(page, 'prefs get Coins')).slice(3)), bought, 'the coins after the purchase');
  }));

  test('a refused write (storage full) is told on screen', T, async () => {
    const b = await launch();
    try {
      await b.context.addInitScript(() => {
        IDBObjectStore.prototype.put = function () { throw new DOMException('quota', 'QuotaExceededError'); };
      });
      const page = await openGame(b.context, server.url);
      await toHome(page);
      await until(page, () => active(page, 'ProfileNotice/OkBtn'), 10000, 'the notice');
      const text = (await command(page, 'text ProfileNotice/Message')).slice(3);
      assert.match(text, /Could not save your game in this browser \(QuotaExceededError\)/);
    } finally {
      await b.close();
    }
  });

  test('a damaged stored profile is salvaged and the game starts', T, () => withGame(async (page) => {
    await toHome(page);
    await until(page, () => page.evaluate(() => window.carrom.saves > 0), 5000, 'a saved record');
    await page.evaluate(() => new Promise((ok, bad) => {
      const req = indexedDB.open('carrom', 1);
      req.onsuccess = () => {
        const tx = req.result.transaction('profile', 'readwrite');
        tx.objectStore('profile').put({ db: new TextEncoder().encode('not a database at all'.repeat(100)), wal: new Uint8Array(0) }, 'current');
        tx.oncomplete = ok;
        tx.onerror = () => bad(tx.error);
      };
    }));
    // The page must not write its own state back over the damage before the reload.
    await page.evaluate(() => { window.Module.carromSaveProfile = () => {}; });
    await page.reload();
    await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
    await until(page, async () => (await active(page, 'SignIn/GuestBtn')) || active(page, 'Home/PlayComputerBtn'), 20000, 'the game');
    const files = await page.evaluate(() => FS.readdir('/profile'));
    assert.ok(files.some((f) => f.startsWith('store.db.corrupt-')), `the damaged file is kept aside: ${files}`);
  }));

  test('with the network gone after the first visit the game still starts and plays', T, async () => {
    const own = await serve();
    const b = await launch();
    try {
      let page = await openGame(b.context, own.url);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await until(page, () => page.evaluate(async () => {
        const keys = await caches.keys();
        for (const k of keys) if (await (await caches.open(k)).match('carrom.wasm')) return true;
        return false;
      }), 30000, 'the site in the cache');
      await page.close();
      await own.stop();
      page = await b.context.newPage();
      await page.goto(own.url).catch(() => {});
      await page.waitForFunction(() => window.carrom && window.carrom.state !== 'loading', null, { timeout: 60000 });
      assert.equal(await page.evaluate(() => window.carrom.state), 'running');
      await toHome(page);
      await startMatch(page);
    } finally {
      await b.close();
      await own.stop();
    }
  });

  // A first visit has no service worker yet. With the network gone right after the page, its
  // script fails; the game's own files are fetched side by side, and each one's failure is
  // shown on its own. Either way the page says so in place of the game.
  test('a first visit whose network goes away after the page shows a plain message, whichever file fails', T, async () => {
    for (const file of ['boot.js', 'carrom.js', 'carrom.wasm', 'carrom.data']) {
      const b = await launch();
      try {
        const fails = (path) => (file === 'boot.js' ? path !== '/' : path === '/' + file);
        await b.context.route('**/*', (route) =>
          fails(new URL(route.request().url()).pathname) ? route.abort('internetdisconnected') : route.continue());
        const page = b.context.pages()[0] || await b.context.newPage();
        await page.goto(server.url);
        await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('message').textContent),
          null, { timeout: 30000 }).catch(async () => {
          assert.fail(`${file}: the page shows "${await page.textContent('#message')}"`);
        });
        assert.ok(await page.isVisible('#message'), `${file}: the message is on screen`);
        assert.notEqual(await page.evaluate(() => window.carrom && window.carrom.state), 'running', file);
      } finally {
        await b.close();
      }
    }
  });

  test('no sound before the first touch, sound after it, and every sound of a match loads', T, async () => {
    const b = await launch({ args: ['--autoplay-policy=document-user-activation-required'] });
    try {
      // Opened and read without playwright's evaluate, which counts as the player's gesture.
      const page = b.context.pages()[0] || await b.context.newPage();
      const cdp = await b.context.newCDPSession(page);
      const read = async (expression) =>
        (await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false })).result.value;
      await page.goto(server.url);
      await until(page, async () => (await read('JSON.stringify(window.carrom.locate("widget SignIn/GuestBtn"))')) !== 'null',
        20000, 'sign-in');
      const before = await read('window.carrom.audioStates()');
      assert.ok(before.length > 0 && before.every((st) => st === 'suspended'), `no sound before a touch: ${before}`);
      const at = JSON.parse(await read('JSON.stringify(window.carrom.locate("widget SignIn/GuestBtn"))'));
      await (await touch(page)).tap(at);
      await until(page, async () => (await read('window.carrom.audioStates()')).every((st) => st === 'running'),
        5000, 'sound after the first touch');
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 20000, 'home');
      await startMatch(page);
      const log = (await command(page, 'log')).slice(3);
      assert.ok(!log.includes('Missing sound'), 'every sound the match played was found');
    } finally {
      await b.close();
    }
  });

  test('without WebGL the game draws with the software renderer', T, async () => {
    const b = await launch({ software: true });
    try {
      const page = await openGame(b.context, server.url);
      assert.equal(await page.evaluate(() => window.carrom.renderer), 'software');
      await toHome(page);
    } finally {
      await b.close();
    }
  });

  test('a new version of the site replaces the cached one and keeps the profile', T, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'carrom-site-'));
    cpSync(site, dir, { recursive: true });
    const own = await serve(dir);
    const b = await launch();
    const cached = (page) => page.evaluate(() => caches.keys());
    try {
      const page = await openGame(b.context, own.url);
      await toHome(page);
      await command(page, 'prefs set Coins 4321');
      await page.evaluate(() => window.carrom.fastForward(0.1));
      await until(page, () => page.evaluate(() => window.carrom.saves > 0), 5000, 'a saved record');
      await until(page, async () => (await cached(page)).length === 1, 30000, 'the first version cached');
      const [first] = await cached(page);
      const sw = join(dir, 'sw.js');
      writeFileSync(sw, readFileSync(sw, 'utf8').replace(/const VERSION = '[^']*'/, "const VERSION = 'next'"));
      await page.reload();
      await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
      await until(page, async () => {
        const keys = await cached(page);
        return keys.length === 1 && keys[0] === 'carrom-next';
      }, 30000, `the new version in place of ${first}`);
      await page.reload();
      await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
      assert.equal(await command(page, 'prefs get Coins'), 'ok 4321');
    } finally {
      await b.close();
      await own.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  // Into build-web/screenshots/; CARROM_WEB_SHOTS=docs refreshes the ones in docs/.
  test('screenshots at 412x915 and 360x800', T, () => withGame(async (page) => {
    const shots = process.env.CARROM_WEB_SHOTS === 'docs' ? join(root, 'docs') : join(root, 'build-web', 'screenshots');
    mkdirSync(shots, { recursive: true });
    await toHome(page);
    await startMatch(page);
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, 'web_412x915.png') });
    await page.setViewportSize({ width: 360, height: 800 });
    await until(page, async () => (await page.evaluate(() => document.getElementById('canvas').width)) === Math.round(360 * 2.625), 5000, 'the resize');
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, 'web_360x800.png') });
  }));
});
