// Starts the game on the page: checks what the browser can do, takes the profile's lock and
// record, loads the game, and hands it the page's events (back, hidden page, size, touch).
'use strict';
(function () {
  const cover = document.getElementById('cover');
  const message = document.getElementById('message');
  const canvas = document.getElementById('canvas');
  const params = new URLSearchParams(location.search);
  // The provider's answer to a sign-in comes back in the page's address: the game takes it from
  // here, and neither the address bar nor the history keeps the code.
  let signInAnswer = '';
  if (params.has('state') && (params.has('code') || params.has('error'))) {
    signInAnswer = location.search;
    history.replaceState(null, '', location.pathname);
  }
  const DB = 'carrom', STORE = 'profile', KEY = 'current', LOCK = 'carrom-profile';
  // The store's file in the game's own file system: Store::FileIn("/profile").
  const PROFILE_DIR = '/profile', PROFILE_FILE = '/profile/store.db';

  function show(text) {
    message.textContent = text;
    cover.classList.remove('gone');
  }

  let resolveReady, rejectReady;
  const ready = new Promise((ok, fail) => { resolveReady = ok; rejectReady = fail; });
  ready.catch(() => {});
  // What tests and tools see of the game: its automation protocol, and where it stands.
  window.carrom = {
    ready,
    state: 'loading',
    renderer: '',
    saves: 0,
    saveErrors: 0,
    lastSaveError: '',
    command(line) {
      if (window.carrom.state !== 'running') return 'error not running';
      return Module.ccall('carrom_command', 'string', ['string'], [line]);
    },
    fastForward(seconds) {
      return window.carrom.state === 'running' ? Module._carrom_fast_forward(seconds) : 0;
    },
    // "widget PATH" or "world X Y": [x, y] in page pixels, or null.
    locate(what) {
      if (window.carrom.state !== 'running') return null;
      const a = Module.ccall('carrom_locate', 'string', ['string'], [what]).split(' ');
      if (a[0] !== 'ok') return null;
      const r = canvas.getBoundingClientRect();
      return [r.left + Number(a[1]), r.top + Number(a[2])];
    },
  };
  function fail(text) {
    window.carrom.state = 'failed';
    show(text);
    rejectReady(new Error(text));
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run Carrom: it has no WebAssembly. Try an up-to-date Chrome, Firefox or Safari.');
    return;
  }
  // Without WebGL the game falls back to SDL's software renderer, drawing into a 2D canvas (no
  // probe here: a WebGL context is slow to make, and the game makes its own).
  const renderer = params.get('renderer') || '';

  // Sound may start only after the player's first touch: every audio context the game makes is
  // resumed then.
  const audioContexts = [];
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Base = window[name];
    if (!Base) continue;
    window[name] = class extends Base {
      constructor(...args) { super(...args); audioContexts.push(this); }
    };
  }
  window.carrom.audioStates = () => audioContexts.map((c) => c.state);
  function resumeAudio() {
    for (const c of audioContexts) if (c.state === 'suspended') c.resume().catch(() => {});
  }
  for (const ev of ['touchend', 'pointerup', 'keydown']) window.addEventListener(ev, resumeAudio, true);

  // The canvas alone takes touches: no scrolling, pinch or double-tap zoom, pull-to-refresh or
  // long-press menu.
  const stop = (e) => { if (e.cancelable) e.preventDefault(); };
  document.addEventListener('touchmove', stop, { passive: false });
  document.addEventListener('gesturestart', stop, { passive: false });
  document.addEventListener('dblclick', stop, { passive: false });
  document.addEventListener('contextmenu', stop);

  function openDb() {
    return new Promise((ok, bad) => {
      const req = indexedDB.open(DB, 1);
      req.onupgradeneeded = () => req.result.createObjectStore(STORE);
      req.onsuccess = () => ok(req.result);
      req.onerror = () => bad(req.error);
    });
  }
  let db = null;
  async function readProfile() {
    try {
      db = await openDb();
    } catch (e) {
      // Private browsing in some browsers: the game runs, and every save is refused.
      return null;
    }
    return new Promise((ok) => {
      const req = db.transaction(STORE, 'readonly').objectStore(STORE).get(KEY);
      req.onsuccess = () => ok(req.result || null);
      req.onerror = () => ok(null);
    });
  }

  // Each record is a whole committed state of the store (the database file with its log),
  // written in one transaction, so a tab closed at any moment leaves the last one whole.
  // Records are written in order; a newer one waits for the one in flight.
  let writing = false, queued = null;
  function saveProfile(dbFile, walFile) {
    queued = { db: dbFile, wal: walFile, at: Date.now() };
    if (!writing) writeNext();
  }
  function writeNext() {
    const record = queued;
    queued = null;
    if (!record) return;
    if (!db) {
      saveFailed('no storage in this browser');
      return;
    }
    writing = true;
    let tx;
    try {
      tx = db.transaction(STORE, 'readwrite', { durability: 'strict' });
      tx.objectStore(STORE).put(record, KEY);
    } catch (e) {
      writing = false;
      saveFailed(String(e && e.name || e));
      return;
    }
    tx.oncomplete = () => { writing = false; failing = false; window.carrom.saves++; writeNext(); };
    tx.onabort = tx.onerror = () => {
      writing = false;
      saveFailed(String(tx.error && tx.error.name || 'aborted'));
      writeNext();
    };
  }
  // Told once for each run of failures, not for every frame that tries again.
  let failing = false;
  function saveFailed(why) {
    window.carrom.saveErrors++;
    window.carrom.lastSaveError = why;
    if (failing || window.carrom.state !== 'running') return;
    failing = true;
    Module.ccall('carrom_save_failed', null, ['string'], [why]);
  }

  // The site's own settings, when it carries them; with none, or no network, the game's defaults.
  function readSettings() {
    return fetch('settings.json', { cache: 'no-cache' })
      .then((r) => (r.ok ? r.text() : null)).catch(() => null);
  }

  // The two large files are fetched at once, side by side, while the cover is up: the game's
  // code is compiled as it arrives and the packed assets are taken whole, so the page has no
  // long task of its own meanwhile. A failed load ends on a plain message.
  const cannotLoad = 'Carrom could not be loaded. Check the connection and open this page again.';
  function fetchOk(url) {
    return fetch(url).then((r) => {
      if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
      return r;
    });
  }
  const wasmModule = fetchOk('carrom.wasm').then((r) =>
    WebAssembly.compileStreaming && /application\/wasm/.test(r.headers.get('Content-Type') || '')
      ? WebAssembly.compileStreaming(r)
      : r.arrayBuffer().then((b) => WebAssembly.compile(b)));
  const packedAssets = fetchOk('carrom.data').then((r) => r.arrayBuffer());
  wasmModule.catch(() => {});
  packedAssets.catch(() => {});

  // Atlas pages are decoded by the browser in a worker (its own image decoder, off the main
  // thread), then their RGBA rows are copied into the game's heap.
  function decoderSource() {
    let queue = Promise.resolve();
    self.onmessage = (e) => {
      const { ticket, bytes, type } = e.data;
      queue = queue.then(() => decodeRgba(bytes, type, (w, h) => new OffscreenCanvas(w, h)))
        .then((img) => self.postMessage({ ticket, ...img }, [img.data.buffer]),
              (err) => self.postMessage({ ticket, error: String((err && err.message) || err) }));
    };
  }
  async function decodeRgba(bytes, type, makeCanvas) {
    const bitmap = await createImageBitmap(new Blob([bytes], { type }),
      { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const c = makeCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(bitmap, 0, 0);
    bitmap.close();
    return { width: c.width, height: c.height, data: g.getImageData(0, 0, c.width, c.height).data };
  }
  let decoder = null;
  const waiting = new Map();
  function imageDecoded({ ticket, width, height, data, error }) {
    waiting.delete(ticket);
    if (window.carrom.state === 'failed') return;
    const ptr = error ? 0 : Module._carrom_image_pixels(ticket, width, height);
    if (ptr) Module.HEAPU8.set(data, ptr);
    Module.ccall('carrom_image_read', null, ['number', 'string'], [ticket, error || (ptr ? '' : 'no memory for it')]);
  }
  function decodeImage(path, ticket) {
    const bytes = FS.readFile(path);
    const type = path.endsWith('.webp') ? 'image/webp' : path.endsWith('.png') ? 'image/png' : 'image/jpeg';
    if (decoder === null) {
      try {
        if (typeof OffscreenCanvas !== 'function') throw new Error('no OffscreenCanvas');
        const source = decodeRgba.toString() + '\n(' + decoderSource.toString() + ')();';
        decoder = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
        decoder.onmessage = (e) => imageDecoded(e.data);
        decoder.onerror = () => { for (const t of waiting.keys()) imageDecoded({ ticket: t, error: 'the decoder stopped' }); };
      } catch (e) {
        decoder = false;  // an older browser: decoded here, still by the browser's own decoder
      }
    }
    waiting.set(ticket, path);
    if (decoder) {
      decoder.postMessage({ ticket, bytes, type }, [bytes.buffer]);
    } else {
      const canvas2d = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
      decodeRgba(bytes, type, canvas2d).then((img) => imageDecoded({ ticket, ...img }),
        (err) => imageDecoded({ ticket, error: String((err && err.message) || err) }));
    }
  }

  function startGame(record, settings, assets) {
    const args = [];
    if (renderer) args.push('--renderer', renderer);
    if (params.has('seed')) args.push('--seed', params.get('seed'));
    if (params.has('auto-player')) args.push('--auto-player');
    window.Module = {
      canvas,
      arguments: args,
      print: (t) => console.log(t),
      printErr: (t) => console.log(t),
      preRun: [() => {
        if (settings) FS.writeFile('/settings.json', settings);
        FS.mkdir(PROFILE_DIR);
        if (record && record.db && record.db.length) {
          FS.writeFile(PROFILE_FILE, record.db);
          if (record.wal && record.wal.length) FS.writeFile(PROFILE_FILE + '-wal', record.wal);
        }
      }],
      carromSaveProfile: saveProfile,
      carromSignInAnswer: signInAnswer,
      // Leaves for the sign-in page once the frame that asked has been saved.
      carromLeaveFor(url) {
        const asked = Date.now();
        const go = () => {
          if ((writing || queued) && Date.now() - asked < 3000) setTimeout(go, 20);
          else location.assign(url);
        };
        setTimeout(go, 0);
      },
      carromStarted(name) {
        window.carrom.state = 'running';
        window.carrom.renderer = name;
        cover.classList.add('gone');
        resize();
        registerWorker();
        resolveReady(name);
      },
      carromFail: fail,
      carromDecodeImage: decodeImage,
      onAbort: (what) => fail('Carrom stopped: ' + what),
      monitorRunDependencies() {},
      // The packed files are in the FS as they are; sounds and pictures are decoded when used.
      noImageDecoding: true,
      noAudioDecoding: true,
      getPreloadedPackage: () => assets,
      instantiateWasm(imports, receive) {
        wasmModule.then((m) => WebAssembly.instantiate(m, imports))
          .then((instance) => receive(instance), () => fail(cannotLoad));
        return {};
      },
    };
    const script = document.createElement('script');
    script.src = 'carrom.js';
    script.onerror = () => fail(cannotLoad);
    document.body.appendChild(script);
  }

  function resize() {
    if (window.carrom.state === 'running') Module._carrom_resize(canvas.clientWidth, canvas.clientHeight);
  }
  window.addEventListener('resize', resize);

  // The browser's back is the device's back key: each press is taken back into the page's
  // history, so leaving the game takes the home screen's own prompt.
  history.replaceState({ carrom: 'base' }, '');
  history.pushState({ carrom: 'game' }, '');
  window.addEventListener('popstate', () => {
    history.pushState({ carrom: 'game' }, '');
    if (window.carrom.state === 'running') Module._carrom_back();
  });
  document.addEventListener('visibilitychange', () => {
    if (window.carrom.state === 'running') Module._carrom_page_hidden(document.hidden ? 1 : 0);
  });
  window.addEventListener('pagehide', (e) => {
    if (window.carrom.state !== 'running') return;
    Module._carrom_page_hidden(1);
    if (!e.persisted) Module._carrom_page_closed();  // not kept for a return: gone for good
  });

  // The service worker fetches the whole site for its cache: only once the game runs, so that
  // a first visit on a slow connection does not fetch everything twice at once.
  function registerWorker() {
    if ('serviceWorker' in navigator && location.protocol !== 'file:')
      navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // One running game per profile: a second tab is turned away as a second window would be.
  const inUse = 'The profile in this browser is in use by another running game.\n' +
                'Close that tab or window first.';
  function begin() {
    Promise.all([readProfile().catch(() => null), readSettings(), packedAssets])
      .then(([record, settings, assets]) => startGame(record, settings, assets), () => fail(cannotLoad));
  }
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request(LOCK, { ifAvailable: true }, (lock) => {
      if (!lock) {
        fail(inUse);
        return undefined;
      }
      begin();
      return new Promise(() => {});  // held for as long as the page lives
    }).catch(() => begin());
  } else {
    begin();
  }
})();
