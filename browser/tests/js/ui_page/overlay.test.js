const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const O = require(core('overlay.js'));

test('the context-menu rectangle is reported as its own box, in whole pixels', () => {
  assert.deepEqual(O.rectCommand('domOverlay', { left: 100.4, top: 200.6, width: 220, height: 180.2 }),
    { cmd: 'domOverlay', rect: [100, 200, 221, 181] });
  assert.deepEqual(O.rectCommand('domOverlay', null), { cmd: 'domOverlay', rect: null });
  assert.deepEqual(O.rectCommand('domOverlay', { x: 1, y: 1, w: 0, h: 5 }), { cmd: 'domOverlay', rect: null });
});

test('a notice is reported as one, and turning into a menu is a change worth sending', () => {
  assert.deepEqual(O.rectCommand('domOverlay', { x: 10, y: 20, w: 30, h: 40 }, true),
    { cmd: 'domOverlay', rect: [10, 20, 30, 40], notice: true });
  assert.deepEqual(O.rectCommand('domOverlay', null, true), { cmd: 'domOverlay', rect: null });
  const sent = [];
  const r = new O.RectReporter((m) => sent.push(m));
  r.report('domOverlay', { x: 10, y: 20, w: 30, h: 40 }, true);
  r.report('domOverlay', { x: 10, y: 20, w: 30, h: 40 }, false);
  assert.deepEqual(sent.map((m) => m.notice === true), [true, false]);
});

test('panel, suggestion and card rectangles carry open and x, y, w, h', () => {
  assert.deepEqual(O.rectCommand('panelRect', { x: 960, y: 100, w: 390, h: 700 }),
    { cmd: 'panelRect', open: true, x: 960, y: 100, w: 390, h: 700 });
  assert.deepEqual(O.rectCommand('suggest', undefined), { cmd: 'suggest', open: false });
  assert.deepEqual(O.rectCommand('tabCard', { x: NaN, y: 0, w: 10, h: 10 }), { cmd: 'tabCard', open: false });
});

test('an unchanged rectangle is sent once; a closed one only after an open one', () => {
  const sent = [];
  const r = new O.RectReporter((m) => sent.push(m));
  r.report('suggest', null);
  assert.equal(sent.length, 0);
  r.report('suggest', { x: 10, y: 40, w: 300, h: 200 });
  r.report('suggest', { left: 10, top: 40, width: 300, height: 200 });
  assert.equal(sent.length, 1);
  r.report('suggest', { x: 10, y: 40, w: 300, h: 260 });
  r.report('suggest', null);
  r.report('suggest', null);
  assert.deepEqual(sent.map((m) => m.open), [true, true, false]);
  // Channels are independent.
  r.report('domOverlay', { x: 0, y: 0, w: 5, h: 5 });
  assert.equal(sent.length, 4);
});

test('after the core closed an overlay, the same rectangle is reported again', () => {
  const sent = [];
  const r = new O.RectReporter((m) => sent.push(m));
  const rect = { x: 600, y: 300, w: 240, h: 260 };
  r.report('domOverlay', rect);
  r.forget('domOverlay');
  r.report('domOverlay', null);
  r.report('domOverlay', rect);
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[1].rect, [600, 300, 240, 260]);
});

test('menus stay inside the window and open to the left or upwards', () => {
  assert.deepEqual(O.placeMenu(100, 100, 200, 300, 1360, 860, 6), { x: 100, y: 100 });
  assert.deepEqual(O.placeMenu(1300, 100, 200, 300, 1360, 860, 6), { x: 1100, y: 100 });
  assert.deepEqual(O.placeMenu(100, 800, 200, 300, 1360, 860, 6), { x: 100, y: 500 });
  // Too big to flip: kept at the margin.
  assert.deepEqual(O.placeMenu(10, 10, 200, 900, 1360, 860, 6), { x: 10, y: 6 });
  assert.deepEqual(O.placeMenu(-5, NaN, 100, 100, 1360, 860), { x: 6, y: 6 });
});
