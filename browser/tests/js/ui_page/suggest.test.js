const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const S = require(core('suggest.js'));

const lists = {
  tabs: [
    { id: 1, url: 'https://news.example.com/', title: 'Новости', active: true },
    { id: 2, url: 'https://github.com/lumra', title: 'LUMRA на GitHub', active: false },
  ],
  bookmarks: [
    { url: 'https://ru.wikipedia.org/', title: 'Википедия' },
    { url: 'https://github.com/', title: 'GitHub' },
  ],
  // Oldest first, as the view model sends it.
  history: [
    { url: 'https://github.com/', title: 'GitHub (old title)', ts: 1 },
    { url: 'https://gitlab.example.org/', title: 'GitLab', ts: 2 },
    { url: 'https://example.org/git-book', title: 'Pro Git, книга', ts: 3 },
    { url: 'lumra://newtab', title: 'Новая вкладка', ts: 4 },
    { url: 'https://github.com/', title: 'GitHub', ts: 5 },
  ],
};

test('first row is the typed text: an address to open or a search', () => {
  assert.deepEqual(S.buildSuggestions('  ', lists), []);
  assert.equal(S.buildSuggestions('github.com', lists)[0].kind, 'go');
  assert.equal(S.buildSuggestions('погода завтра', lists)[0].kind, 'search');
  assert.equal(S.buildSuggestions('localhost', lists)[0].kind, 'search');
  assert.equal(S.buildSuggestions('file:///tmp/a b.html', lists)[0].kind, 'go');
});

test('matches rank by address prefix, one row per address, best source kept', () => {
  const rows = S.buildSuggestions('git', lists);
  const urls = rows.slice(1).map((r) => r.url);
  assert.equal(new Set(urls).size, urls.length, 'no address twice');
  // github.com is bookmarked and visited: one bookmark row, ranked first.
  assert.equal(rows[1].url, 'https://github.com/');
  assert.equal(rows[1].kind, 'bookmark');
  assert.ok(urls.includes('https://gitlab.example.org/'));
  // The open tab offers a switch to it, with its id.
  const tab = rows.find((r) => r.kind === 'tab');
  assert.equal(tab.tabId, 2);
  // Internal pages are never offered.
  assert.ok(!urls.includes('lumra://newtab'));
});

test('every word must match; matching ignores case', () => {
  const rows = S.buildSuggestions('PRO книга', lists);
  assert.deepEqual(rows.slice(1).map((r) => r.url), ['https://example.org/git-book']);
  assert.equal(S.buildSuggestions('zzz', lists).length, 1);
});

test('the active tab is not offered and the limit holds', () => {
  assert.ok(!S.buildSuggestions('новости', lists).some((r) => r.kind === 'tab' && r.tabId === 1));
  const many = { history: Array.from({ length: 50 }, (_, i) => ({ url: 'https://site' + i + '.example/', title: 'Сайт ' + i, ts: i })) };
  assert.equal(S.buildSuggestions('сайт', many, 5).length, 6);
  assert.equal(S.buildSuggestions('сайт', many).length, 8);
});

test('bad list entries are skipped', () => {
  const rows = S.buildSuggestions('a', { history: [null, 5, { url: 7 }, { title: 'a' }], bookmarks: 'x', tabs: [null] });
  assert.equal(rows.length, 1);
});

test('selection moves through the rows and the typed text', () => {
  assert.equal(S.moveSelection(0, 1, 3), 1);
  assert.equal(S.moveSelection(2, 1, 3), -1);
  assert.equal(S.moveSelection(-1, 1, 3), 0);
  assert.equal(S.moveSelection(-1, -1, 3), 2);
  assert.equal(S.moveSelection(0, -1, 3), -1);
  assert.equal(S.moveSelection(0, 1, 0), -1);
});

test('bare address drops scheme, www and a lone trailing slash', () => {
  assert.equal(S.bareAddress('https://www.example.com/'), 'example.com');
  assert.equal(S.bareAddress('https://example.com/a/'), 'example.com/a/');
  assert.equal(S.bareAddress('lumra://settings'), 'settings');
});
