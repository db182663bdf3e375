const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const C = require(core('ctxmenu.js'));

const acts = (items) => items.map((i) => (i ? i.act + (i.disabled ? '!' : '') : '-'));

test('editable fields get the editing items, greyed by selection and clipboard', () => {
  assert.deepEqual(acts(C.contextMenuItems({ editable: true, sel: '', paste: false, link: 'https://x/' })),
    ['undo', 'redo', '-', 'cut!', 'copy!', 'paste!', 'delete!', '-', 'selectall']);
  assert.deepEqual(acts(C.contextMenuItems({ editable: true, sel: 'abc', paste: true })),
    ['undo', 'redo', '-', 'cut', 'copy', 'paste', 'delete', '-', 'selectall']);
});

test('a selection offers copy and a search labelled with the engine', () => {
  const items = C.contextMenuItems({ sel: '  слово ', engineName: 'Google', link: 'https://x/' });
  assert.deepEqual(acts(items), ['copy', '-', 'sel.search']);
  assert.equal(items[2].label, 'Искать «слово» в Google');
  // White space alone is no selection.
  assert.equal(C.contextMenuItems({ sel: '   ' })[0].act, 'back');
});

test('images, links and the page', () => {
  assert.deepEqual(acts(C.contextMenuItems({ kind: 1, src: 'https://i/x.png' })),
    ['img.open', 'img.save', 'img.copyurl', '-', 'img.private']);
  assert.deepEqual(acts(C.contextMenuItems({ kind: 1, src: 'https://i/x.png', link: 'https://l/' })),
    ['img.open', 'img.save', 'img.copyurl', '-', 'img.private', '-', 'link.open']);
  // An image kind without a source falls through to the link group.
  assert.deepEqual(acts(C.contextMenuItems({ kind: 1, src: '', link: 'https://l/' })),
    ['link.open', 'link.private', '-', 'link.save', 'link.copy']);
  assert.deepEqual(acts(C.contextMenuItems({ back: true, forward: false })),
    ['back', 'forward!', 'reload', '-', 'savepage', 'print', '-', 'viewsource', 'inspect']);
  assert.deepEqual(acts(C.contextMenuItems(null)).slice(0, 2), ['back!', 'forward!']);
});

test('a chosen item sends ctxAct with the place clicked', () => {
  assert.deepEqual(C.contextCommand('link.copy', { link: 'https://l/', src: 5, sel: 's', page: 'https://p/', x: 3 }),
    { cmd: 'ctxAct', act: 'link.copy', ctx: { link: 'https://l/', src: '', sel: 's', page: 'https://p/' } });
});

test('tab menu commands name the tab by id', () => {
  const tabs = [{ id: 7, group: 'Работа' }, { id: 9 }];
  const items = C.tabMenuItems(tabs[0], tabs, C.groupNames(tabs)).filter(Boolean);
  assert.ok(items.every((i) => i.prompt || i.cmd.cmd === 'newTab' || i.cmd.cmd === 'panel' || i.cmd.id === 7));
  assert.equal(items.find((i) => i.cmd && i.cmd.cmd === 'newTab').cmd.after, 7);
  assert.ok(items.some((i) => i.cmd && i.cmd.cmd === 'panel' && i.cmd.name === 'groups'));
  assert.ok(!C.tabMenuItems(tabs[0], tabs, []).some((i) => i && i.cmd && i.cmd.cmd === 'panel'), 'no groups, no groups panel');
  assert.ok(items.some((i) => i.cmd && i.cmd.cmd === 'tabGroup' && i.cmd.name === ''));
  const right = items.find((i) => i.cmd && i.cmd.cmd === 'closeTabsRight');
  assert.equal(right.disabled, false);
  const last = C.tabMenuItems(tabs[1], tabs, ['Работа']).filter(Boolean);
  assert.equal(last.find((i) => i.cmd && i.cmd.cmd === 'closeTabsRight').disabled, true);
  assert.deepEqual(C.groupNames([{ group: 'a' }, { group: '' }, { group: 'b' }, { group: 'a' }, null]), ['a', 'b']);
});

test('a split tab offers swapping and closing its pane instead of splitting again', () => {
  const cmds = (tab) => C.tabMenuItems(tab, [tab], []).filter((i) => i && i.cmd).map((i) => i.cmd.cmd);
  const plain = cmds({ id: 3, split: null });
  assert.ok(plain.includes('splitOpen'));
  assert.ok(!plain.includes('splitSwap') && !plain.includes('splitClose'));
  const split = C.tabMenuItems({ id: 3, split: { url: 'https://r/', ratio: 0.5 } }, [], []).filter((i) => i && i.cmd);
  assert.deepEqual(split.filter((i) => i.cmd.cmd.startsWith('split')).map((i) => i.cmd), [
    { cmd: 'splitSwap', id: 3 }, { cmd: 'splitClose', id: 3 }]);
  // The closing item names the side the second page stands on.
  const closing = (flipped) => C.tabMenuItems({ id: 3, split: { url: 'https://r/', ratio: 0.5, flipped } }, [], [])
    .find((i) => i && i.cmd && i.cmd.cmd === 'splitClose').label;
  assert.equal(closing(false), 'Закрыть правую панель');
  assert.equal(closing(true), 'Закрыть левую панель');
});

test('a new tab from a tab\'s menu is asked for beside that tab', () => {
  const items = C.tabMenuItems({ id: 9 }, [{ id: 4 }, { id: 9 }], []).filter(Boolean);
  assert.deepEqual(items.find((i) => i.label === 'Новая вкладка справа').cmd, { cmd: 'newTab', after: 9 });
});
