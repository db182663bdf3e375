// The address field against pushes that arrive while the user types.
const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const A = require(core('address_edit.js'));

const tab = (id, active, url) => ({ id, active, url });
// A push as the core sends it: the tab strip and the active tab's address.
const push = (tabs) => {
  const active = tabs.find((t) => t.active);
  return { tabs, url: active ? active.url : '' };
};

test('typed text survives every push for the same tab until Enter or Escape', () => {
  const edit = A.createEdit();
  const page = 'http://127.0.0.1:8080/a';
  assert.equal(A.fieldText(edit, push([tab(1, true, page)])), page);
  assert.equal(A.begin(edit, page, [tab(1, true, page)]), true);
  A.input(edit, 'hello', [tab(1, true, page)]);
  // The page goes on loading: address, title and loading flag change.
  for (const url of [page, 'http://127.0.0.1:8080/b', 'lumra://newtab', '']) {
    assert.equal(A.fieldText(edit, push([tab(1, true, url)])), 'hello', url);
  }
  // The window's focus comes back to the field: the edit goes on unchanged.
  assert.equal(A.begin(edit, 'something else', [tab(1, true, page)]), false);
  A.input(edit, 'hello world', [tab(1, true, page)]);
  assert.equal(A.fieldText(edit, push([tab(1, true, page)])), 'hello world');
  A.end(edit);
  assert.equal(A.fieldText(edit, push([tab(1, true, page)])), page);
  assert.equal(A.fieldText(edit, push([tab(1, true, 'lumra://newtab')])), '');
});

test('a new tab keeps what was typed before and after its push arrives, until another tab is chosen', () => {
  const page = 'http://127.0.0.1:8080/a';
  const before = [tab(1, true, page)];
  const after = [tab(1, false, page), tab(2, true, 'lumra://newtab')];
  // Keys before the push, between pushes, or only after it: always the whole text.
  const orders = [
    ['hel', 'old', 'hello', 'new', 'hello world', 'new'],
    ['new', 'hello world', 'new'],
    ['h', 'old', 'old', 'hello world', 'new', 'new'],
  ];
  for (const steps of orders) {
    const edit = A.createEdit();
    A.beginNewTab(edit, before);
    assert.equal(A.fieldText(edit, push(before)), '', steps.join());
    let typed = '';
    for (const step of steps) {
      if (step === 'old') assert.equal(A.fieldText(edit, push(before)), typed, steps.join());
      else if (step === 'new') assert.equal(A.fieldText(edit, push(after)), typed, steps.join());
      else A.input(edit, (typed = step), after);
    }
    assert.equal(A.fieldText(edit, push(after)), 'hello world', steps.join());
    // Back on the first tab the field shows its address and the edit is over.
    assert.equal(A.fieldText(edit, push([tab(1, true, page), tab(2, false, 'lumra://newtab')])), page, steps.join());
    assert.equal(A.editing(edit), false);
    assert.equal(A.fieldText(edit, push(after)), '');
  }
});

test('two new tabs asked for in a row: the field belongs to the second, whatever pushes come between', () => {
  const first = [tab(1, true, 'https://a.test/')];
  const one = [tab(1, false, 'https://a.test/'), tab(2, true, 'lumra://newtab')];
  const two = [tab(1, false, 'https://a.test/'), tab(2, false, 'lumra://newtab'), tab(3, true, 'lumra://newtab')];
  for (const pushes of [[first, one, two], [two], [one, one, two]]) {
    const edit = A.createEdit();
    A.beginNewTab(edit, first);
    A.input(edit, 'x', first);
    A.beginNewTab(edit, first);
    A.input(edit, 'docs', first);
    for (const tabs of pushes) assert.equal(A.fieldText(edit, push(tabs)), 'docs', JSON.stringify(tabs));
    A.input(edit, 'docs.test', two);
    assert.equal(A.fieldText(edit, push(two)), 'docs.test');
    // The second tab adopted the edit: the first one is another tab now.
    const back = two.map((t) => Object.assign({}, t, { active: t.id === 2 }));
    assert.equal(A.fieldText(edit, push(back)), '');
    assert.equal(A.editing(edit), false);
  }
});

test('an edit ends when another tab becomes active, and odd pushes do not break it', () => {
  const edit = A.createEdit();
  A.input(edit, 'docs.test', [tab(7, true, 'https://a.test/')]);
  assert.equal(A.fieldText(edit, push([tab(7, true, 'https://a.test/'), tab(8, false, 'https://b.test/')])), 'docs.test');
  assert.equal(A.fieldText(edit, push([tab(7, false, 'https://a.test/'), tab(8, true, 'https://b.test/')])), 'https://b.test/');
  // No tabs, no tab list or junk in it: nothing to show, nothing thrown.
  for (const state of [{}, { tabs: null, url: null }, { tabs: [null, 3, 'x'], url: 'https://c.test/' }, null]) {
    const e = A.createEdit();
    assert.equal(A.fieldText(e, state), state && state.url === 'https://c.test/' ? 'https://c.test/' : '');
    A.beginNewTab(e, state && state.tabs);
    A.input(e, 'abc', state && state.tabs);
    assert.equal(A.fieldText(e, state), 'abc');
  }
});
