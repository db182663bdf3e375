// Drives the page the way a user does and checks the commands it posts.
// Loaded by selftest.html after the page's scripts; writes its verdict into
// <body data-selftest> and a readable list into #selftest.
(function () {
  'use strict';
  const sent = [];
  window.ipc = { postMessage: (text) => sent.push(JSON.parse(text)) };
  const results = [];
  const check = (name, ok, detail) => results.push({ name, ok: !!ok, detail: ok ? '' : detail || '' });
  const last = (cmd) => [...sent].reverse().find((m) => m.cmd === cmd);
  const $ = (sel) => document.querySelector(sel);

  const vm = {
    tabs: [
      { id: 11, title: 'Первая', url: 'https://one.example/', active: true, pinned: false, loading: false, incognito: false, muted: false, sleeping: false, group: '' },
      { id: 12, title: '<img src=x onerror=alert(1)>', url: 'https://two.example/', active: false, pinned: false, loading: false, incognito: false, muted: false, sleeping: true, group: '' },
    ],
    url: 'https://one.example/', title: 'Первая', bookmarked: false, canBack: true, canForward: false,
    bookmarks: [{ url: 'https://b.example/', title: '<b>жирный</b>' }], history: [{ url: 'https://hist.example/page', title: 'Из истории', ts: 1700000000 }],
    downloads: [], bookmarksBar: true, panel: null, tabMenu: null, status: '', uiStyle: 'chrome', theme: 'light',
    security: { level: 'ok', label: 'Защита включена, соединение HTTPS' }, closeWarn: true, restoreSession: true,
  };

  function run() {
    window.render(vm);

    // Texts from pages are shown as text.
    const tabTitles = [...document.querySelectorAll('.tab .title')].map((e) => e.textContent);
    check('tab titles are text', tabTitles.includes('<img src=x onerror=alert(1)>') && !document.querySelector('.tab img[src="x"]'), JSON.stringify(tabTitles));
    check('bookmark titles are text', [...document.querySelectorAll('.bm-title')].some((e) => e.textContent === '<b>жирный</b>') && !document.querySelector('.bmbar b'));

    $('.newtab').click();
    check('new-tab button sends newTab', last('newTab') && Object.keys(last('newTab')).length === 1, JSON.stringify(sent));

    const input = $('.address');
    input.focus();
    input.value = 'example.org/путь';
    input.dispatchEvent(new Event('input'));
    check('typing opens suggestions', !$('.suggestions').hidden && last('suggest') && last('suggest').open === true, JSON.stringify(last('suggest')));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    check('Enter navigates with the typed text', last('navigate') && last('navigate').text === 'example.org/путь', JSON.stringify(last('navigate')));
    check('suggestions close after Enter', $('.suggestions').hidden && last('suggest').open === false);

    input.focus();
    input.value = 'истор';
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    check('a chosen suggestion opens its address', last('navigate').text === 'https://hist.example/page', JSON.stringify(last('navigate')));

    $('.star').click();
    check('star sends bookmark', !!last('bookmark'));
    window.render({ bookmarked: true });
    check('star shows the bookmarked state', $('.star').classList.contains('on'));

    // The engine fires a click only when the press and the release land on
    // nodes still in the document: a push arriving between them (a title, the
    // history) must leave the node under the pointer in place.
    const under = (sel) => {
      const r = $(sel).getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    };
    for (const sel of ['.star', '.reload', '.sec']) {
      const pressed = under(sel);
      window.render({ title: 'Первая ' + sel, history: vm.history.concat([{ url: 'https://more.example/', title: sel, ts: 1700000001 }]) });
      window.render(Object.assign(JSON.parse(JSON.stringify(vm)), { bookmarked: true }));
      check('a push keeps the pressed node of ' + sel, pressed && pressed.isConnected && under(sel) === pressed && $(sel).contains(pressed),
        pressed ? pressed.tagName : 'nothing under the pointer');
    }
    const starShape = () => [...$('.star').querySelectorAll('path')].map((p) => p.getAttribute('d')).join('|');
    const on = starShape();
    window.render({ bookmarked: false });
    const off = starShape();
    window.render({ bookmarked: true });
    check('the star still changes its icon with the state', on !== off && starShape() === on && $('.star').classList.contains('on')
      && $('.star').querySelectorAll('svg').length === 1, JSON.stringify([on, off]));

    document.querySelector('.tab[data-id="12"]').dispatchEvent(new MouseEvent('mousedown', { button: 0, bubbles: true }));
    check('clicking a tab selects it by id', last('selectTab') && last('selectTab').id === 12);
    document.querySelector('.tab[data-id="12"] .tab-close').click();
    check('close button closes that tab', last('closeTab') && last('closeTab').id === 12);

    // A push that changes one tab redraws that tab alone: the close button of
    // another tab and the window buttons stay the nodes the pointer is on.
    const close12 = $('.tab[data-id="12"] .tab-close');
    const maxBtn = $('.winbtn.max');
    const retitled = JSON.parse(JSON.stringify(vm.tabs));
    retitled[0].title = 'Первая, новый заголовок';
    window.render({ tabs: retitled });
    check('a push keeps the other tab and the window buttons', close12.isConnected && maxBtn.isConnected
      && $('.tab[data-id="11"] .title').textContent === 'Первая, новый заголовок');
    window.render({ tabs: [retitled[1]] });
    check('a closed tab leaves the strip', !$('.tab[data-id="11"]') && $('.tab[data-id="12"] .tab-close') === close12);
    window.render({ tabs: vm.tabs });

    $('.menubtn').click();
    check('menu button opens the menu panel', last('panel') && last('panel').name === 'menu');

    window.render({ panel: 'settings' });
    check('settings panel reports its rectangle', last('panelRect') && last('panelRect').open === true && last('panelRect').w > 300, JSON.stringify(last('panelRect')));
    const toggleRow = [...document.querySelectorAll('.setting')].find((r) => r.textContent.includes('Спрашивать перед закрытием'));
    toggleRow.querySelector('.switch').click();
    check('a switch sends toggle with its name', last('toggle') && last('toggle').name === 'closeWarn', JSON.stringify(last('toggle')));
    const themeSelect = [...document.querySelectorAll('.setting')].find((r) => r.textContent.startsWith('Тема')).querySelector('select');
    themeSelect.value = 'dark';
    themeSelect.dispatchEvent(new Event('change'));
    check('a choice sends set', last('set') && last('set').key === 'theme' && last('set').value === 'dark', JSON.stringify(last('set')));
    window.render({ theme: 'dark', closeWarn: false });
    check('the theme follows the view model', document.body.classList.contains('theme-dark'));
    check('the switch follows the view model', !toggleRow.querySelector('.switch').classList.contains('on'));

    window.render({ panel: null });
    check('closing the panel reports it closed', last('panelRect').open === false);

    window.__lumraCtxOpen({ back: false, forward: false, editable: false, engineName: 'Google', kind: 0, link: 'https://l.example/', page: 'https://one.example/', paste: false, sel: '', src: '', tab: 11, x: 300, y: 300 });
    check('page menu reports its rectangle', last('domOverlay') && Array.isArray(last('domOverlay').rect), JSON.stringify(last('domOverlay')));
    [...document.querySelectorAll('.menu-item')].find((b) => b.textContent === 'Копировать ссылку').click();
    const act = last('ctxAct');
    check('a page menu item sends ctxAct', act && act.act === 'link.copy' && act.ctx.link === 'https://l.example/' && act.ctx.page === 'https://one.example/', JSON.stringify(act));
    window.__lumraHideCtxMenu();
    window.__lumraCtxOpen({ kind: 0, x: 10, y: 10 });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    check('Escape dismisses the page menu', last('ctxClose') && last('domOverlay').rect === null);

    window.render({ status: 'Закладка добавлена' });
    check('status shows as a notice', !$('.toast').hidden && $('.toast').textContent === 'Закладка добавлена');

    const tabEl = document.querySelector('.tab[data-id="11"]');
    window.render(JSON.parse(JSON.stringify({ tabs: vm.tabs, bookmarks: vm.bookmarks })));
    check('an equal push keeps the drawn tabs and bookmarks', document.querySelector('.tab[data-id="11"]') === tabEl);
    window.render({ tabs: vm.tabs.map((t) => Object.assign({}, t, { title: t.id === 11 ? 'Другая' : t.title })) });
    check('a changed tab is redrawn', document.querySelector('.tab[data-id="11"] .title').textContent === 'Другая');

    const before = sent.length;
    window.render({ tabs: vm.tabs });
    check('a push without the lists keeps them', document.querySelectorAll('.bm').length >= 1 && sent.length >= before);

    // Downloads and bookmark menus.
    window.render({ panel: 'downloads', downloads: [{ id: 5, name: 'a.zip', url: 'https://d.example/a.zip', bytes: 10, total: 100, speed: 5, state: 'progress', canPause: true }] });
    document.querySelector('.panel-downloads .row-tools button').click();
    check('a download action names the entry and the action', last('download') && last('download').id === 5 && last('download').action === 'pause', JSON.stringify(last('download')));
    check('a pausable download has no note', !document.querySelector('.panel-downloads [data-testid=dl-no-pause]'));
    window.render({ downloads: [{ id: 6, name: 'b.zip', url: 'https://d.example/b.zip', bytes: 10, total: 100, speed: 5, state: 'progress', canPause: false }] });
    const tools = [...document.querySelectorAll('.panel-downloads .row-tools button')];
    check('an engine that cannot pause gets no pause button', tools.length === 1 && tools[0].title === 'Отменить', tools.map((b) => b.title).join());
    check('the running row says why it cannot pause', (document.querySelector('.panel-downloads [data-testid=dl-no-pause]') || {}).textContent === 'Пауза недоступна: движок не приостанавливает загрузку');
    window.render({ panel: null });
    document.querySelector('.bm').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 40, clientY: 100 }));
    [...document.querySelectorAll('.menu-item')].find((b) => b.textContent === 'Удалить').click();
    check('the bookmark menu deletes by address', last('delBookmark') && last('delBookmark').url === 'https://b.example/');

    // A dialog over a panel stays inside it and is not reported as an overlay.
    window.render({ panel: 'bookmarks', bookmarkPage: { query: '', more: false, rows: vm.bookmarks } });
    const overlaysBefore = sent.filter((m) => m.cmd === 'domOverlay').length;
    document.querySelector('.panel-bookmarks .row-tools button').click();
    const dlg = document.querySelector('.dialog-layer');
    const pr = document.querySelector('.panel-bookmarks').getBoundingClientRect();
    const dr = dlg.getBoundingClientRect();
    check('a dialog over a panel stays inside it', !dlg.hidden && dr.left >= pr.left && dr.right <= pr.right
      && sent.filter((m) => m.cmd === 'domOverlay').length === overlaysBefore, JSON.stringify([pr, dr]));
    const inputs = dlg.querySelectorAll('input');
    inputs[0].value = 'Новое имя';
    dlg.querySelector('form').dispatchEvent(new Event('submit', { cancelable: true }));
    const edit = last('editBookmark');
    check('editing a bookmark sends its old and new address and title', edit && edit.url === 'https://b.example/' && edit.newUrl === 'https://b.example/' && edit.title === 'Новое имя', JSON.stringify(edit));

    // The panel's rows come a page at a time: "more" asks for the next page,
    // and the search is the program's, whose answer replaces the rows.
    const page = (query, n, more) => ({ query, more, rows: Array.from({ length: n }, (_, i) => ({ url: 'https://p' + i + '.example/', title: 'P' + i })) });
    window.render({ bookmarkPage: page('', 100, true) });
    check('a page of bookmark rows is drawn', document.querySelectorAll('.panel-bookmarks .row.link').length === 100);
    document.querySelector('[data-testid=bookmarks-more]').click();
    check('"more" asks for the next page', last('listView') && last('listView').list === 'bookmarks' && last('listView').rows === 200 && last('listView').query === '', JSON.stringify(last('listView')));
    // The next page lands under the pointer: its rows take no click for a
    // moment, the rows already shown still do.
    window.render({ bookmarkPage: page('', 200, true) });
    const navigations = () => sent.filter((m) => m.cmd === 'navigate').length;
    const navigatedBefore = navigations();
    document.querySelectorAll('.panel-bookmarks .row.link')[100].click();
    check('a row of the page that just came takes no click', navigations() === navigatedBefore);
    document.querySelectorAll('.panel-bookmarks .row.link')[99].click();
    check('a row shown before still opens', navigations() === navigatedBefore + 1 && last('navigate').text === 'https://p99.example/', JSON.stringify(last('navigate')));
    const search = document.querySelector('.panel-bookmarks input.search');
    search.value = 'p1';
    search.dispatchEvent(new Event('input'));
    check('the search asks the program', last('listView').query === 'p1' && last('listView').rows === 0, JSON.stringify(last('listView')));
    window.render({ bookmarkPage: page('', 300, false) });
    check('rows for an older text are not drawn', document.querySelectorAll('.panel-bookmarks .row.link').length === 200);
    window.render({ bookmarkPage: page('p1', 3, false) });
    check('the answer to the search is drawn', document.querySelectorAll('.panel-bookmarks .row.link').length === 3 && !document.querySelector('[data-testid=bookmarks-more]'));
    window.render({ panel: null });

    // The groups panel: one row per group, its buttons send the group commands.
    const grouped = vm.tabs.map((t) => Object.assign({}, t, { group: 'Работа' }))
      .concat([{ id: 14, title: 'Третья', url: 'https://three.example/', group: '<i>Учёба</i>' }]);
    window.render({ panel: 'groups', tabs: grouped, collapsedGroups: ['<i>Учёба</i>'] });
    const groupRows = [...document.querySelectorAll('.panel-groups .group-row')];
    check('the groups panel lists each group once, names as text', groupRows.length === 2
      && groupRows[1].querySelector('.row-title').textContent === '<i>Учёба</i>' && !document.querySelector('.panel-groups i'),
      groupRows.map((r) => r.textContent).join('|'));
    check('a group row counts its tabs and shows it folded', groupRows[0].textContent.includes('2 вкладки')
      && groupRows[1].querySelector('.group-fold').textContent === 'Развернуть');
    groupRows[1].querySelector('.group-fold').click();
    check('fold sends groupCollapse with the name', last('groupCollapse') && last('groupCollapse').name === '<i>Учёба</i>');
    groupRows[0].querySelector('.group-ungroup').click();
    check('ungroup sends groupUngroup with the name', last('groupUngroup') && last('groupUngroup').name === 'Работа');
    groupRows[0].querySelector('button[title="Переименовать"]').click();
    const renameBox = document.querySelector('.dialog-layer');
    renameBox.querySelector('input').value = 'Дом';
    renameBox.querySelector('form').dispatchEvent(new Event('submit', { cancelable: true }));
    check('rename sends the old and the new name', last('groupRename') && last('groupRename').old === 'Работа' && last('groupRename').name === 'Дом',
      JSON.stringify(last('groupRename')));
    window.render({ panel: null, tabs: vm.tabs });

    // The look customiser uses the appearance settings' own controls.
    window.render({ panel: 'custom', tabShape: 'pill', theme: 'light' });
    const shape = document.querySelector('.panel-custom [data-setting=tabShape] select');
    check('the customiser shows the tab shape', shape && shape.value === 'pill', shape && shape.value);
    shape.value = 'square';
    shape.dispatchEvent(new Event('change'));
    check('the customiser sends set', last('set') && last('set').key === 'tabShape' && last('set').value === 'square', JSON.stringify(last('set')));
    check('the customiser has the saved looks block', !!document.querySelector('.panel-custom [data-testid=look-save]'));
    window.render({ panel: null });

    // The catalog: a card links to its page on the catalog site; dismissing
    // an install prompt tells the core, which drops the prepared script.
    window.render({ panel: 'extensions' });
    document.querySelector('.panel-extensions .us-tab-catalog').click();
    window.usCatalog({ query: '', sort: 'popular', offset: 0, total: 1, count: 1,
      items: [{ id: 42, name: 'Инструмент', url: 'https://greasyfork.org/ru/scripts/42-tool' }] });
    document.querySelector('.panel-extensions .us-cat-site').click();
    const opened = last('userscriptsCatalog');
    check('a catalog card opens its site page', opened && opened.act === 'open' && opened.url === 'https://greasyfork.org/ru/scripts/42-tool', JSON.stringify(opened));
    window.usInstallPrompt({ token: 'tok-1', name: 'Инструмент', catalogId: 42 });
    document.querySelector('.panel-extensions .us-prompt-cancel').click();
    // (the panel asks for the installed list again as it redraws)
    const dismissed = [...sent].reverse().find((m) => m.cmd === 'userscriptsCatalog' && m.act !== 'installed');
    check('dismissing a prompt sends cancel with its token', dismissed && dismissed.act === 'cancel' && dismissed.token === 'tok-1', JSON.stringify(dismissed));
    check('a dismissed prompt is gone', !document.querySelector('.panel-extensions .us-prompt'));
    document.querySelector('.panel-extensions .us-folder').click();
    check('the folder button sends userscripts', last('userscripts') && Object.keys(last('userscripts')).length === 1);
    window.render({ panel: null });

    // Pushes that arrive while the user types in the address field.
    const field = $('.address');
    const typeText = (text) => { field.value = text; field.dispatchEvent(new Event('input')); };
    field.blur();
    window.render({ tabs: vm.tabs, url: 'https://one.example/' });
    field.focus();
    typeText('hello');
    window.render({ tabs: vm.tabs, url: 'https://one.example/moved' });
    check('a push for the same tab keeps the typed text', field.value === 'hello', field.value);
    // Another view takes the window's focus and gives it back.
    field.dispatchEvent(new FocusEvent('blur'));
    window.render({ tabs: vm.tabs, url: 'https://one.example/moved' });
    field.dispatchEvent(new FocusEvent('focus'));
    check('the window losing focus keeps the typed text', field.value === 'hello', field.value);
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    check('Escape gives back the address', field.value === 'https://one.example/moved' && document.activeElement !== field, field.value);

    const withNew = vm.tabs.map((t) => Object.assign({}, t, { active: false }))
      .concat([{ id: 13, title: '', url: 'lumra://newtab', active: true }]);
    const opens = [
      ['the new-tab button', () => $('.newtab').click()],
      ['Ctrl+T', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 't', code: 'KeyT', ctrlKey: true, bubbles: true }))],
    ];
    for (const [name, open] of opens) {
      window.render({ tabs: vm.tabs, url: 'https://one.example/' });
      const count = sent.filter((m) => m.cmd === 'newTab').length;
      open();
      check(name + ' gives an empty focused address field', document.activeElement === field && field.value === ''
        && sent.filter((m) => m.cmd === 'newTab').length === count + 1, field.value);
      typeText('hel');
      window.render({ tabs: vm.tabs, url: 'https://one.example/' });
      window.render({ tabs: withNew, url: 'lumra://newtab' });
      typeText('hello world');
      window.render({ tabs: withNew, url: 'lumra://newtab' });
      check(name + ': keys before and after the new tab\'s push all stay', field.value === 'hello world', field.value);
      window.render({ tabs: vm.tabs, url: 'https://one.example/' });
      check(name + ': going back to the first tab shows its address', field.value === 'https://one.example/', field.value);
      field.blur();
    }

    // The clean panel asks for the sites' usage when it opens, and a site's
    // button names that site.
    window.render({ panel: 'clean', usage: [{ host: 'kept.example', bytes: 2048, kinds: ['cookies', 'cache'] }] });
    check('the clean panel counts the sites when it opens', !!sent.find((m) => m.cmd === 'cleanUsage'));
    const siteRow = document.querySelector('[data-testid=clean-usage-row][data-host="kept.example"]');
    check('a site of the usage list shows what it keeps', !!siteRow && siteRow.textContent.includes('cookies, кэш'),
      siteRow && siteRow.textContent);
    // The task manager: a row per tab with its figures, titles as text, an
    // end button only where the engine can end the process, and a row click
    // that brings the tab forward.
    const tmTabs = [
      { id: 21, title: '<b>страница</b>', url: 'http://127.0.0.1/a', active: true, sleeping: false, heap: 12.5, private: 40, cpu: 3 },
      { id: 22, title: 'Спящая', url: 'http://127.0.0.1/b', active: false, sleeping: true },
    ];
    window.render({ panel: 'tasks', tabs: tmTabs, memTotalMb: 16384, memFreeMb: 8192, ram: 300.5, cpu: 7.5, procs: 4,
      tasks: [{ id: 21, title: '<b>страница</b>', url: 'http://127.0.0.1/a', pid: 501, mb: 40, cpu: 3, sleeping: false, frozen: false },
        { id: 22, title: 'Спящая', url: 'http://127.0.0.1/b', pid: 0, mb: 0, cpu: 0, sleeping: true, frozen: false }],
      processes: [{ pid: 600, mb: 20, kind: 'network' }, { pid: 601, mb: 80, kind: 'ui' }] });
    const tmRows = document.querySelectorAll('.panel-tasks [data-testid=tm-row]');
    check('the task manager lists every tab', tmRows.length === 2, String(tmRows.length));
    check('task titles are text', tmRows[0].querySelector('.tm-title').textContent === '<b>страница</b>' && !tmRows[0].querySelector('b'));
    check('a live tab has an end button, a sleeping one says why',
      tmRows[0].querySelector('[data-testid=tm-end]') && !tmRows[1].querySelector('[data-testid=tm-end]')
      && tmRows[1].querySelector('[data-testid=tm-why]').textContent !== '');
    tmRows[0].querySelector('[data-testid=tm-end]').click();
    check('the end button ends that tab\'s process', last('killTabProcess') && last('killTabProcess').id === 21, JSON.stringify(last('killTabProcess')));
    check('ending a process does not switch tabs', !last('selectTab') || last('selectTab').id !== 21);
    tmRows[1].querySelector('.tm-title').click();
    check('a row click activates its tab', last('selectTab') && last('selectTab').id === 22, JSON.stringify(last('selectTab')));
    const services = document.querySelectorAll('.panel-tasks [data-testid=tm-service]');
    check('service processes are listed by kind, each saying why it cannot be ended', services.length === 2
      && [...services].every((r) => !r.querySelector('button') && r.querySelector('[data-testid=tm-why]').textContent)
      && services[0].querySelector('.tm-title').textContent === 'Сеть', services.length ? services[0].textContent : '');
    const endButton = tmRows[0].querySelector('[data-testid=tm-end]');
    window.render({ tasks: [{ id: 21, title: '<b>страница</b>', url: 'http://127.0.0.1/a', pid: 501, mb: 44.5, cpu: 9, sleeping: false, frozen: false },
      { id: 22, title: 'Спящая', url: 'http://127.0.0.1/b', pid: 0, mb: 0, cpu: 0, sleeping: true, frozen: false }] });
    check('new figures keep the buttons in place', tmRows[0].isConnected && tmRows[0].querySelector('[data-testid=tm-end]') === endButton
      && tmRows[0].textContent.includes('44,5'), tmRows[0].textContent);

    window.render({ panel: 'monitor', tabMetrics: true });
    const monRows = document.querySelectorAll('.panel-monitor [data-testid=mon-row]');
    check('the monitor shows each tab\'s page memory', monRows.length === 2 && monRows[0].textContent.includes('12,5'), monRows.length ? monRows[0].textContent : '');

    window.render({ panel: 'performance', memorySaver: true, memorySaverMode: 'balanced', freezeMinutes: 5, discardMinutes: 30,
      msFreed: 120, msEvicted: 3, sleeping: 1, batteryPct: null, batteryCharging: true });
    check('the performance panel marks the mode in force', $('[data-testid=perf-mode-balanced]').classList.contains('primary')
      && $('[data-testid=perf-thresholds]').textContent.includes('30'));
    $('[data-testid=perf-mode-max]').click();
    check('a mode button sets the Memory Saver mode', last('set') && last('set').key === 'memorySaverMode' && last('set').value === 'max', JSON.stringify(last('set')));
    $('[data-testid=perf-ms-switch]').click();
    check('the Memory Saver switch toggles it', last('toggle') && last('toggle').name === 'memSaver', JSON.stringify(last('toggle')));
    $('[data-testid=perf-energy-switch]').click();
    check('the energy switch toggles the energy saver', last('toggle') && last('toggle').name === 'energySaver', JSON.stringify(last('toggle')));
    window.render({ panel: null });

    // A malformed push must not break the page.
    let threw = '';
    try {
      window.render({ tabs: 5, bookmarks: 'x', history: { a: 1 }, downloads: {}, security: 7, closedTabs: null, tabMenu: 3, panel: 'history', collapsedGroups: 'a', zoom: 'big', status: 12 });
      window.render({ panel: 'downloads' });
      window.render({ panel: 'settings', msExceptions: 'host', adblockRules: null });
      window.render({ panel: 'about', updateText: {}, tabs: [null, 7, { id: 1 }] });
      window.render({ panel: 'clean', usage: [null, 3, { host: 5 }, { host: 'a.example', kinds: 'x', bytes: -1 }], cleanSize: 'x', lastClean: {} });
      window.render({ panel: 'adblock', adblockRules: 'x', topBlocked: { a: 1 }, blocked: null, adblockReport: 9 });
      for (const panel of ['tasks', 'monitor', 'performance']) {
        window.render({ panel, tasks: [null, 3, { id: 'x', pid: 'y' }], processes: {}, ram: 'a', memTotalMb: null, batteryPct: 'x', msAutoLevel: 99 });
      }
    } catch (e) {
      threw = e.message;
    }
    check('malformed pushes are drawn without failing', !threw, threw);

    const failed = results.filter((r) => !r.ok);
    document.body.dataset.selftest = failed.length ? 'fail' : 'pass';
    const out = document.getElementById('selftest');
    out.textContent = results.map((r) => (r.ok ? 'ok   ' : 'FAIL ') + r.name + (r.detail ? '  ' + r.detail : '')).join('\n');
  }

  // Everything the page does for these actions is synchronous, so the run
  // is complete when load returns.
  window.addEventListener('load', () => {
    try {
      run();
    } catch (e) {
      document.body.dataset.selftest = 'fail';
      document.getElementById('selftest').textContent = 'FAIL exception: ' + e.message + '\n' + e.stack;
    }
  });
})();
