// Keeps the game's files for play with no network. Each version of the site has its own cache;
// a new one is filled whole before it takes over, then the old one is dropped. The profile
// lives in IndexedDB, which this never touches.
'use strict';
const VERSION = '__VERSION__';
const FILES = __FILES__;
const CACHE = 'carrom-' + VERSION;

self.addEventListener('install', (event) => {
  // Checked with the server, so a file the page has just fetched comes from the browser's own
  // cache unless it changed (a first visit does not download the site twice).
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('carrom-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The page itself comes from the network when there is one, so a new version is seen at once;
// every other file of the site comes from this version's cache.
self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === null) return;
  if (req.mode === 'navigate' || path === '' || path === 'index.html') {
    event.respondWith(fetch(req).catch(() => caches.match('index.html', { cacheName: CACHE })));
    return;
  }
  if (!FILES.includes(path)) return;
  event.respondWith(caches.match(path, { cacheName: CACHE }).then((hit) => hit || fetch(req)));
});
