'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

function blocker({ hosts = [], paths = [], protect = true, href = 'https://page.test/dir/index.html' } = {}) {
  const window = { __lumraProtect: protect };
  const fns = loadPiece('blocking_rules.js', { window, location: { href }, HOSTS: hosts, PATHS: paths },
    ['partsOf', 'isBlocked']);
  return { ...fns, window };
}

test('partsOf gives the lower-case host and path, resolved against the page', () => {
  const { partsOf } = blocker();
  const cases = [
    ['https://Ads.Example.COM:8080/A/B.js?Q=1#F', ['ads.example.com', '/a/b.js']],
    ['//cdn.test/x', ['cdn.test', '/x']],
    ['/abs/Path', ['page.test', '/abs/path']],
    ['rel.png', ['page.test', '/dir/rel.png']],
    ['https://user:pw@host.test/', ['host.test', '/']],
    ['https://host.test../', ['host.test', '/']],
    ['http://[', ['', '']],
    ['data:text/plain,x', ['', 'text/plain,x']],
  ];
  for (const [url, want] of cases) assert.deepEqual(partsOf(url), want, url);
});

test('isBlocked matches hosts at dot boundaries and the video site paths', () => {
  const { isBlocked } = blocker({
    hosts: ['tracker.test', 'ads.example.com'],
    paths: [['youtube.com', '/pagead/'], ['whole.test', '']],
  });
  const cases = [
    ['https://tracker.test/p.js', true],
    ['https://a.b.tracker.test/', true],
    ['https://TRACKER.test./', true],
    ['https://nottracker.test/', false],
    ['https://tracker.test.evil/', false],
    ['https://example.com/', false],
    ['https://x.ads.example.com/', true],
    ['https://www.youtube.com/pagead/x', true],
    ['https://www.youtube.com/watch?v=/pagead/', false],
    ['https://notyoutube.com/pagead/', false],
    ['https://whole.test/anything', true],
    ['/same-origin.js', false],
    ['', false],
    ['data:text/plain,tracker.test', false],
  ];
  for (const [url, want] of cases) assert.equal(isBlocked(url), want, url);
});

test('isBlocked is off while protection is exactly false', () => {
  const b = blocker({ hosts: ['tracker.test'] });
  assert.equal(b.isBlocked('https://tracker.test/'), true);
  b.window.__lumraProtect = false;
  assert.equal(b.isBlocked('https://tracker.test/'), false);
  b.window.__lumraProtect = 0;  // only false switches it off
  assert.equal(b.isBlocked('https://tracker.test/'), true);
});

test('entries are used as the slots give them', () => {
  const { isBlocked } = blocker({ hosts: ['Upper.Test', ' spaced.test'] });
  assert.equal(isBlocked('https://upper.test/'), false);
  assert.equal(isBlocked('https://spaced.test/'), false);
});
