// The page's service worker: it keeps every file of the site in a cache of
// the build it came with, so that after one visit the game starts with no
// network. A new build brings a new worker (this file names its build), which
// fetches the new files whole before it takes over, and drops the old ones;
// the page that is open goes on with the files it started with, and the next
// visit has the new ones. The build writes the two lists below.
'use strict';

const build = '@QUOBS_SITE_VERSION@';
const files = [@QUOBS_SITE_FILES@];
const cacheName = 'quobs-' + build;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Past the browser's own cache: the files of this build, not older ones.
    await cache.addAll(files.map((f) => new Request(f, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('quobs-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page itself, as the folder or as index.html and with any query, is
  // the cached page; any other address goes to the network as it is.
  const path = new URL(request.url).pathname;
  const folder = new URL(self.registration.scope).pathname;
  // The page asks whether the site has an online table: a plain static host
  // answers 404, or nothing at all offline, which the page is told as "no
  // table" without a failed request of its own.
  if (path === folder + 'api/health') {
    const none = () => new Response('{"table": false}', { headers: { 'Content-Type': 'application/json' } });
    event.respondWith(fetch(request).then((r) => (r.status === 404 ? none() : r), none));
    return;
  }
  const page = path === folder || path === folder + 'index.html';
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const hit = await cache.match(page ? './' : request, { ignoreSearch: true });
    return hit || fetch(request);
  })());
});
