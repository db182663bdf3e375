// ==UserScript==
// @name         music-background
// @namespace    lumra-seed
// @description  Музыка продолжает играть в фоновой вкладке.
// @run-at       document-start
// @match        *://*.music.youtube.com/*
// @match        *://*.open.spotify.com/*
// @match        *://*.soundcloud.com/*
// @match        *://*.deezer.com/*
// @match        *://*.music.apple.com/*
// @match        *://*.tidal.com/*
// @match        *://*.music.yandex.ru/*
// @match        *://*.music.yandex.com/*
// @match        *://*.zvuk.com/*
// @match        *://*.bandcamp.com/*
// @match        *://*.music.amazon.com/*
// ==/UserScript==
// Музыка в фоновой вкладке: страница всегда считает себя видимой.
(function () {
  'use strict';
  var host = location.hostname.replace(/^www\./, '');
  var hosts = ['music.youtube.com', 'open.spotify.com', 'soundcloud.com', 'deezer.com',
               'music.apple.com', 'tidal.com', 'music.yandex.ru', 'music.yandex.com',
               'zvuk.com', 'bandcamp.com', 'music.amazon.com'];
  var match = hosts.some(function (h) { return host === h || host.slice(-(h.length + 1)) === '.' + h; });
  if (!match) return;
  try {
    Object.defineProperty(document, 'hidden', { get: function () { return false; }, configurable: true });
    Object.defineProperty(document, 'visibilityState', { get: function () { return 'visible'; }, configurable: true });
  } catch (e) {}
  var swallow = function (e) { e.stopImmediatePropagation(); };
  document.addEventListener('visibilitychange', swallow, true);
  window.addEventListener('visibilitychange', swallow, true);
})();
