// ==UserScript==
// @name         music-region
// @namespace    lumra-seed
// @description  Кнопка «Регион» на музыкальных сайтах: открывает страницу через прокси.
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
// @match        *://*.vk.com/*
// @match        *://*.ok.ru/*
// ==/UserScript==
// Кнопка «Регион» на музыкальных сайтах: открывает страницу через прокси,
// когда музыка недоступна в стране пользователя.
(function () {
  'use strict';
  if (window.top !== window) return;
  var host = location.hostname.replace(/^www\./, '');
  var path = location.pathname;
  var musicHosts = [
    'music.youtube.com', 'open.spotify.com', 'soundcloud.com', 'deezer.com',
    'music.apple.com', 'tidal.com', 'music.yandex.ru', 'music.yandex.com',
    'zvuk.com', 'bandcamp.com', 'music.amazon.com'
  ];
  function isMusicHost(h) {
    for (var i = 0; i < musicHosts.length; i++) {
      var m = musicHosts[i];
      if (h === m || h.slice(-(m.length + 1)) === '.' + m) return true;
    }
    return false;
  }
  var portal = (host === 'vk.com' && /^\/(audio|music)/.test(path)) ||
               (host === 'ok.ru' && /^\/music/.test(path));
  if (!isMusicHost(host) && !portal) return;

  function addButton() {
    if (document.getElementById('__lumra_region')) return null;
    var button = document.createElement('button');
    button.id = '__lumra_region';
    button.type = 'button';
    button.textContent = 'Регион';
    button.title = 'Открыть эту страницу через прокси (обход блокировки по региону)';
    button.style.cssText = [
      'position:fixed', 'left:14px', 'bottom:14px', 'z-index:2147483647',
      'padding:7px 14px', 'border-radius:999px', 'border:1px solid rgba(255,255,255,.25)',
      'background:rgba(20,20,24,.82)', 'color:#fff', 'font:600 13px system-ui,sans-serif',
      'cursor:pointer', 'box-shadow:0 4px 14px rgba(0,0,0,.3)'
    ].join(';');
    button.addEventListener('click', function (event) {
      // The browser gives this call to this file only.
      if (typeof lumraProxyTab === 'function') lumraProxyTab(location.href, event);
    });
    (document.body || document.documentElement).appendChild(button);
    return button;
  }

  var blockedWords = [
    /not available in your (country|region)/i,
    /unavailable in your (country|region)/i,
    /isn.t available in your (country|region)/i,
    /недоступ\S* в вашей (стране|регионе)/i,
    /недоступ\S* в вашем регионе/i
  ];

  function checkRegion(button) {
    var text = '';
    try { text = (document.body ? document.body.innerText : '').slice(0, 30000); } catch (e) {}
    for (var i = 0; i < blockedWords.length; i++) {
      if (blockedWords[i].test(text)) {
        button.textContent = 'Регион: открыть через прокси';
        button.style.background = '#d9480f';
        button.style.borderColor = '#ffa94d';
        return;
      }
    }
  }

  function start() {
    var button = addButton();
    if (button) setTimeout(function () { checkRegion(button); }, 2500);
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
