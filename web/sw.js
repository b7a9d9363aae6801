// Offline play: the page's own files are cached when the worker installs, and the program and
// the packages of the screen's density by the page once they have all arrived (page.js;
// the same cache). Every later fetch refreshes its copy. The network comes first, so a new
// build is seen as soon as it is served; without one the cache answers.
const CACHE = 'quarterturn-v1';
const FILES =
    ['./', 'index.html', 'page.js', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(
      caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
      caches.keys()
          .then(
              (names) => Promise.all(
                  names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
          .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(fetch(request)
                        .then((response) => {
                          if (response.ok) {
                            const copy = response.clone();
                            caches.open(CACHE).then((cache) => cache.put(request, copy));
                          }
                          return response;
                        })
                        .catch(
                            () => caches.match(request, {ignoreSearch: true})
                                      .then((cached) => cached || Response.error())));
});
