const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const M = require(core('merge.js'));

test('render merge replaces present members and keeps absent ones', () => {
  const state = M.createState();
  const history = [{ url: 'https://a.example/', title: 'A', ts: 1 }];
  M.mergeState(state, { tabs: [{ id: 1 }], history, bookmarks: [{ url: 'x', title: 'X' }], status: 'один' });
  // A later push without the lists keeps the page's copies.
  const changed = M.mergeState(state, { tabs: [{ id: 2 }], status: 'один' });
  assert.deepEqual(state.tabs, [{ id: 2 }]);
  assert.equal(state.history, history);
  assert.deepEqual(state.bookmarks, [{ url: 'x', title: 'X' }]);
  assert.deepEqual(changed, ['tabs']);
  // An empty array replaces the old list rather than merging into it.
  M.mergeState(state, { bookmarks: [] });
  assert.deepEqual(state.bookmarks, []);
});

test('render merge is shallow: nested objects are replaced whole', () => {
  const state = M.createState();
  M.mergeState(state, { security: { level: 'ok', host: 'a.example', perms: { cam: true } } });
  M.mergeState(state, { security: { level: 'idle' } });
  assert.deepEqual(state.security, { level: 'idle' });
});

test('render merge ignores what is not an object and treats member names as data', () => {
  const state = M.createState();
  for (const bad of [null, undefined, 5, 'text', [1, 2], true]) assert.deepEqual(M.mergeState(state, bad), []);
  assert.equal(Object.keys(state).length, 0);
  const parsed = JSON.parse('{"__proto__": {"polluted": true}, "constructor": 1, "toString": "x"}');
  M.mergeState(state, parsed);
  assert.equal(({}).polluted, undefined);
  assert.equal(Object.getPrototypeOf(state), null);
  assert.equal(state.toString, 'x');
  assert.deepEqual(state.__proto__, { polluted: true });
});

test('ui style picks the body look exactly as the program does', () => {
  assert.deepEqual(M.presetFor('chrome'), { preset: 'chrome', helium: false });
  assert.deepEqual(M.presetFor('helium'), { preset: 'chrome', helium: true });
  assert.deepEqual(M.presetFor('firefox'), { preset: 'firefox', helium: false });
  assert.deepEqual(M.presetFor('apple'), { preset: 'apple', helium: false });
  for (const other of ['lumra', 'Chrome', ' chrome', '', undefined]) assert.deepEqual(M.presetFor(other), { preset: 'lumra', helium: false });
});

test('bar heights follow the core, with the style table as the fallback', () => {
  const s = M.createState();
  assert.equal(M.barMetrics(s, 'lumra').top, 92);
  assert.equal(M.barMetrics(s, 'chrome').top, 86);
  M.mergeState(s, { bookmarksBar: true });
  assert.equal(M.barMetrics(s, 'firefox').bookmarks, 28);
  assert.equal(M.barMetrics(s, 'apple').bookmarks, 34);
  M.mergeState(s, { toolbarHidden: true });
  assert.deepEqual(M.barMetrics(s, 'helium'), { tabbar: 34, toolbar: 0, bookmarks: 0, top: 34 });
  M.mergeState(s, { chromeTabbar: 40, chromeToolbar: 88, chromeBookmarks: 34, toolbarHidden: false });
  assert.equal(M.barMetrics(s, 'lumra').top, 162);
  M.mergeState(s, { chromeTabbar: null });
  assert.equal(M.barMetrics(s, 'lumra').tabbar, 38);
});

test('theme mode and colours', () => {
  assert.equal(M.themeMode('light'), 'light');
  assert.equal(M.themeMode('amoled'), 'amoled');
  assert.equal(M.themeMode('Light'), 'dark');
  assert.equal(M.themeMode(undefined), 'dark');
  assert.ok(M.isHexColor('#A1b2C3'));
  for (const bad of ['#abc', 'red', '#abcdefg', ' #abcdef', null]) assert.ok(!M.isHexColor(bad));
});
