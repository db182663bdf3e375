'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

const FIELDS = ['adPlacements', 'playerAds', 'adSlots'];
const RENDERERS = ['adSlotRenderer', 'promotedVideoRenderer'];

// The piece on a page of `host` with the given site rules, its page hooks
// on stand-in globals; messages posted to the browser are kept.
function videoPage({ host = 'www.youtube.com', sites = {}, byDefault = true } = {}) {
  const posted = [];
  const window = { ipc: { postMessage: (m) => posted.push(JSON.parse(m)) } };
  const json = { parse: JSON.parse, stringify: JSON.stringify };
  function Response() {}
  Response.prototype.json = function () { return Promise.resolve(this.body); };
  Response.prototype.text = function () { return Promise.resolve(this.body); };
  function XMLHttpRequest() {}
  const document = { readyState: 'loading', addEventListener() {}, querySelector: () => null, querySelectorAll: () => [] };
  const fns = loadPiece('video_site.js', {
    window, location: { hostname: host }, document, JSON: json, Response, XMLHttpRequest,
    YT_DEFAULT: byDefault, YT_SITES: sites, AD_FIELDS: FIELDS, AD_RENDERERS: RENDERERS,
    MutationObserver: function () {}, setInterval, clearInterval,
  }, ['ytForHost', 'stripAds', 'cleanText', 'hasAdMarker']);
  return { ...fns, window, posted, json, Response };
}

test('the filter follows the site rules of the host and its parents, else the default', () => {
  const { ytForHost } = videoPage({ sites: { 'youtube.com': false, 'music.youtube.com': true } });
  assert.equal(ytForHost('youtube.com'), false);
  assert.equal(ytForHost('WWW.YouTube.com'), false);
  assert.equal(ytForHost('notyoutube.com'), true);
  assert.equal(videoPage({ byDefault: false }).ytForHost('www.youtube.com'), false);

  assert.equal(videoPage().window.__lumraYTEnabled, true);
  assert.equal(videoPage({ host: 'www.youtube-nocookie.com' }).window.__lumraYTEnabled, true);
  assert.equal(videoPage({ sites: { 'youtube.com': false } }).window.__lumraYTEnabled, false);
  // Another host gets none of the hooks.
  const other = videoPage({ host: 'youtube.com.evil.test' });
  assert.equal(other.window.__lumraYTEnabled, false);
  assert.equal(other.json.parse, JSON.parse);
  assert.equal('ytInitialData' in other.window, false);
});

test('stripAds drops ad fields, ad renderers and items that wrap one, at any depth', () => {
  const { stripAds } = videoPage();
  const data = {
    playerAds: [1], title: 'v',
    contents: [
      { videoRenderer: { id: 1 } },
      { adSlotRenderer: {} },
      { richItemRenderer: { adSlotRenderer: {} } },
      // The wrapper's own member is stripped instead.
      { richItemRenderer: { content: { adSlotRenderer: {} } } },
      { content: { promotedVideoRenderer: {} } },
      { item: { videoRenderer: { id: 2, adPlacements: [] } } },
    ],
  };
  assert.equal(stripAds(data, 0), data);
  assert.deepEqual(data, {
    title: 'v',
    contents: [{ videoRenderer: { id: 1 } }, { richItemRenderer: { content: {} } }, { item: { videoRenderer: { id: 2 } } }],
  });
  // Below the depth limit nothing is touched.
  let deep = { adSlots: 1 };
  for (let i = 0; i < 30; i++) deep = { next: deep };
  stripAds(deep, 0);
  let cursor = deep;
  while (cursor.next) cursor = cursor.next;
  assert.deepEqual(cursor, { adSlots: 1 });
});

test('payload texts are cleaned only on API addresses and only with an ad marker, reported once', async () => {
  const page = videoPage();
  const api = 'https://www.youtube.com/youtubei/v1/player?x=1';
  const plain = '{"playerAds":1}'.replace('"playerAds"', '"other"');
  assert.equal(page.cleanText(api, plain), plain);
  assert.equal(page.cleanText('https://www.youtube.com/watch', '{"adSlots":[1]}'), '{"adSlots":[1]}');
  assert.equal(page.cleanText(api, '{"adSlots":'), '{"adSlots":');
  assert.equal(page.cleanText(api, '{"adSlots":[1],"keep":2}'), '{"keep":2}');

  const r = new page.Response();
  r.url = api;
  r.body = '{"adPlacements":[],"ok":true}';
  assert.equal(await r.text(), '{"ok":true}');

  assert.deepEqual(page.json.parse('{"playerAds":[1],"a":1}'), { a: 1 });
  assert.deepEqual(page.posted, [{ tw: 'ytad', kind: 'data' }]);

  page.window.ytInitialPlayerResponse = { adPlacements: [1], videoDetails: {} };
  assert.deepEqual(page.window.ytInitialPlayerResponse, { videoDetails: {} });
});
