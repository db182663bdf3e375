'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

// A stand-in event target: listeners by type, fired by the test.
function target(extra) {
  const listeners = {};
  return Object.assign({
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    fire(type) { for (const fn of listeners[type] || []) fn({ type }); },
  }, extra);
}

function stream(trackCount) {
  const tracks = Array.from({ length: trackCount }, () => target({ readyState: 'live' }));
  const s = target({ getTracks: () => tracks, tracks });
  s.end = (i) => { tracks[i].readyState = 'ended'; tracks[i].fire('ended'); };
  return s;
}

// The piece in a window whose devices hand out the given streams in turn;
// the counts the page reported are kept.
function page({ devices = true, display = true } = {}) {
  const reported = [];
  const window = { ipc: { postMessage: (text) => reported.push(JSON.parse(text)) } };
  let next = null;
  const mediaDevices = devices ? {
    getUserMedia() { return Promise.resolve(next); },
    ...(display ? { getDisplayMedia() { return Promise.resolve(next); } } : {}),
  } : undefined;
  const navigator = { mediaDevices };
  loadPiece('media_streams.js', { window, navigator }, []);
  return {
    window, reported, mediaDevices,
    async open(s, how = 'getUserMedia') { next = s; return mediaDevices[how]({ video: true }); },
    counts: () => reported.map((m) => { assert.equal(m.tw, 'streams'); return m.count; }),
  };
}

test('each stream counts once and is let go once, by whichever end comes first', async () => {
  const p = page();
  const cam = stream(2);
  const screen = stream(1);
  assert.equal(await p.open(cam), cam, 'the page gets its stream');
  await p.open(screen, 'getDisplayMedia');
  assert.equal(p.window.__lumraMediaStreams, 2);
  // One track of two ended: the stream is still live.
  cam.end(0);
  assert.equal(p.window.__lumraMediaStreams, 2);
  // Its last track, then "inactive" as well: one step down.
  cam.end(1);
  cam.fire('inactive');
  assert.equal(p.window.__lumraMediaStreams, 1);
  screen.fire('inactive');
  screen.end(0);
  assert.deepEqual(p.counts(), [1, 2, 1, 0]);
});

test('patched once per window, and only where the devices exist', async () => {
  const p = page({ display: false });
  const wrapped = p.mediaDevices.getUserMedia;
  assert.equal(p.mediaDevices.getDisplayMedia, undefined);
  loadPiece('media_streams.js', { window: p.window, navigator: { mediaDevices: p.mediaDevices } }, []);
  assert.equal(p.mediaDevices.getUserMedia, wrapped);

  const none = page({ devices: false });
  assert.equal(none.window.__lumraMediaPatched, undefined);
  // A refused request counts nothing and stays refused for the page.
  const w = { ipc: { postMessage() { assert.fail('nothing to report'); } } };
  const md = { getUserMedia: () => Promise.reject(new Error('denied')) };
  loadPiece('media_streams.js', { window: w, navigator: { mediaDevices: md } }, []);
  await assert.rejects(() => md.getUserMedia({ audio: true }), /denied/);
  assert.equal(w.__lumraMediaStreams, 0);
});
