// Keeps the whole game in the browser's cache after the first visit, so
// the page plays offline (and from a tablet's home screen). The file list
// and the version are filled in by scripts/web.sh: a new build is a new
// cache, and the old one is dropped once the new one is in place.
"use strict";

var VERSION = "@VERSION@";
var FILES = @FILES@;
var CACHE = "melkey-" + VERSION;

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf("melkey-") === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The cache first (the game's files never change within a version), the
// network for anything else.
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});
