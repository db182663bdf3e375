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
  return { fire, posted, stopped, timers, window };
}

test('links for a new tab go to the browser, script links stay with the page', () => {
  const p = page();
  const link = (target, href) => ({ target: { closest: () => ({ target, href: 'https://x.test/' + href, getAttribute: () => href }) } });
  p.fire('click', link('_blank', 'next'));
  p.fire('click', link('_self', 'same'));
  p.fire('click', link('_blank', 'javascript:void(0)'));
  p.fire('click', link('_blank', ''));
  assert.deepEqual(p.posted, [{ tw: 'newtab', url: 'https://x.test/next', secret: 's' }]);
});
