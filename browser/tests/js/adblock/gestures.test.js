'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

// The piece with a stand-in document whose capture listeners the test fires
// as the engine would; posted messages and stopped events are kept.
function page({ gestures = true } = {}) {
  const listeners = {};
  const on = (type, fn) => { listeners[type] = fn; };
  const posted = [];
  const timers = [];
  const window = { __lumraGestures: gestures, addEventListener: on };
  const document = { addEventListener: on };
  const stopped = [];
  loadPiece('gestures.js', {
    window, document, PW_SECRET: 's', swallowClick: false,
    lumraPost: (m) => posted.push(m),
    stopEvent: (e) => stopped.push(e),
    setTimeout: (fn) => timers.push(fn),
  }, []);
  const fire = (type, e) => { listeners[type]({ isTrusted: true, preventDefault() { this.prevented = true; }, ...e }); };
  const drag = (dx, dy) => {
    fire('mousedown', { button: 2, clientX: 100, clientY: 100 });
    fire('mousemove', { buttons: 2, clientX: 100 + dx, clientY: 100 + dy });
    fire('mouseup', { button: 2, clientX: 100 + dx, clientY: 100 + dy });
  };
  return { fire, drag, posted, stopped, timers, window };
}

test('a right drag past 28 pixels is a gesture by its longer axis, and the next menu stays shut', () => {
  const cases = [[-60, 10, 'back'], [60, -10, 'forward'], [5, -40, 'top'], [-29, 30, 'bottom']];
  for (const [dx, dy, action] of cases) {
    const p = page();
    p.drag(dx, dy);
    assert.deepEqual(p.posted, [{ tw: 'gesture', action, secret: 's' }], `${dx},${dy}`);
    p.fire('contextmenu', {});
    assert.equal(p.stopped.length, 1);
    // Once: the menu after that opens.
    p.fire('contextmenu', {});
    assert.equal(p.stopped.length, 1);
  }
  // At most 28 pixels on both axes: no gesture, the menu opens.
  const small = page();
  small.drag(28, -28);
  small.fire('contextmenu', {});
  assert.deepEqual(small.posted, []);
  assert.deepEqual(small.stopped, []);
  // Switched off: nothing.
  const off = page({ gestures: false });
  off.drag(-80, 0);
  assert.deepEqual(off.posted, []);
  // The button let go elsewhere ends the drag.
  const lost = page();
  lost.fire('mousedown', { button: 2, clientX: 0, clientY: 0 });
  lost.fire('mousemove', { buttons: 0, clientX: 90, clientY: 0 });
  lost.fire('mouseup', { button: 2, clientX: 90, clientY: 0 });
  assert.deepEqual(lost.posted, []);
});

test('links for a new tab go to the browser, script links stay with the page', () => {
  const p = page();
  const link = (target, href) => ({ target: { closest: () => ({ target, href: 'https://x.test/' + href, getAttribute: () => href }) } });
  p.fire('click', link('_blank', 'next'));
  p.fire('click', link('_self', 'same'));
  p.fire('click', link('_blank', 'javascript:void(0)'));
  p.fire('click', link('_blank', ''));
  assert.deepEqual(p.posted, [{ tw: 'newtab', url: 'https://x.test/next', secret: 's' }]);
});
