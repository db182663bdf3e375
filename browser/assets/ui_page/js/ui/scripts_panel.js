// The extensions panel: the installed userscripts, one row each with name,
// author, version, origin, state and first warning, a switch and a remove
// button; and the catalog of public scripts, searched, sorted and paged by
// the core, whose install and download both go through a prompt that shows
// the script's rights before anything is installed. Lists do not travel in
// the view model; the panel asks for them and the core answers through the
// us* functions.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, syncRows } = U.dom;

  function ask(app) {
    app.send({ cmd: 'userscriptsCatalog', act: 'installed' });
  }

  function row(app, s) {
    const on = s.enabled === true;
    const origin = s.catalogId !== null && s.catalogId !== undefined ? 'Каталог' : 'Локальный файл';
    const sub = [s.author, s.version ? 'v' + s.version : '', origin, on ? 'Включён' : 'Выключен']
      .filter((x) => typeof x === 'string' && x).join(' · ');
    const warning = Array.isArray(s.warnings) && s.warnings.length ? s.warnings[0] : '';
    const sw = h('button.switch' + (on ? '.on' : ''), {
      role: 'switch', 'aria-checked': on ? 'true' : 'false', title: on ? 'Выключить' : 'Включить',
      'aria-label': 'Включить ' + (s.name || ''),
      onclick: () => app.send({ cmd: 'userscriptsCatalog', act: 'toggle', id: s.id, enabled: !on }),
    }, h('span.knob'));
    const remove = h('button.icon-btn.us-remove', {
      title: 'Удалить', 'aria-label': 'Удалить ' + (s.name || ''),
      onclick: () => app.send({ cmd: 'userscriptsCatalog', act: 'remove', id: s.id }),
    }, icon('trash'));
    return h('div.row.us-row' + (on ? '' : '.off'), { 'data-id': s.id, title: s.description || '' },
      h('div.row-text', null, h('div.row-title', null, s.name || s.file || ''), h('div.row-sub', null, sub),
        warning ? h('div.row-sub.us-warning', null, warning) : null),
      h('div.row-tools.always', null, sw, remove));
  }

  // The menu commands the scripts of the current page registered there; a
  // click runs one in the page. Hidden while no script offers any. Shown in
  // this panel and in the site's shield panel.
  function buildSiteCommands(wrap) {
    const part = { list: h('div.us-cmd-groups') };
    part.el = h(wrap + '.us-site', { role: 'group', 'aria-label': 'Команды скриптов', 'data-testid': 'us-commands' },
      h(wrap === 'div.card' ? 'h4.card-title.us-site-title' : 'div.row-title.us-site-title', null, 'Команды скриптов'),
      part.list);
    part.el.hidden = true;
    return part;
  }

  function drawSiteCommands(app, part) {
    const site = app.state.userscriptsSite;
    const scripts = site && Array.isArray(site.scripts) ? site.scripts : [];
    const rows = [];
    for (const s of scripts) {
      if (!s || typeof s !== 'object' || !Array.isArray(s.menu) || !s.menu.length) continue;
      const items = s.menu.filter((c) => c && typeof c.id === 'string');
      rows.push({ sig: 'cmd' + JSON.stringify([s.id, s.name, items]), make: () =>
        h('div.us-cmd-group', { 'data-id': s.id },
          h('div.row-sub.us-cmd-script', null, s.name || ''),
          h('div.us-cmd-list', null, ...items.map((c) => h('button.btn.small.us-cmd', { type: 'button',
            'data-id': c.id, onclick: () => app.send({ cmd: 'userscriptMenu', script: s.id, id: c.id }) },
          String(c.label || c.id))))) });
    }
    part.el.hidden = !rows.length;
    syncRows(part.list, rows);
  }
  U.siteCommands = { build: buildSiteCommands, draw: drawSiteCommands };

  const kSorts = [['popular', 'Популярные'], ['daily', 'За день'], ['rating', 'Рейтинг'], ['new', 'Новые'],
    ['updated', 'Обновлённые'], ['name', 'По имени']];

  function askCatalog(app, offset) {
    const c = app.us.cat;
    app.send({ cmd: 'userscriptsCatalog', act: 'list', q: c.q.trim(), sort: c.sort, offset: offset || 0, limit: 40 });
  }

  function catalogCard(app, s) {
    const sub = [s.author, s.version ? 'v' + s.version : '', (s.total || 0) + ' установок']
      .filter((x) => typeof x === 'string' && x).join(' · ');
    const prepare = (mode) => () => {
      app.us.cat.mode = mode;
      app.us.cat.note = 'Скачиваю скрипт для проверки…';
      app.us.prompt = null;
      app.send({ cmd: 'userscriptsCatalog', act: 'prepare', id: s.id });
      redraw(app);
    };
    return h('div.row.us-cat-row', { 'data-id': String(s.id), title: s.description || '' },
      h('div.row-text', null, h('div.row-title', null, s.name || ''), h('div.row-sub', null, sub),
        s.description ? h('div.row-sub.us-cat-desc', null, s.description) : null),
      h('div.row-tools.always', null,
        h('button.btn.small.us-cat-install', { type: 'button', onclick: prepare('install') },
          s.installed ? 'Переустановить' : 'Установить'),
        h('button.btn.small.ghost.us-cat-download', { type: 'button', title: 'Скачать файл и установить',
          onclick: prepare('download') }, 'Скачать'),
        typeof s.url === 'string' && s.url
          ? h('button.btn.small.ghost.us-cat-site', { type: 'button', title: 'Страница скрипта на сайте каталога',
            onclick: () => app.send({ cmd: 'userscriptsCatalog', act: 'open', url: s.url }) }, 'На сайте')
          : null));
  }

  // The prompt: what the script may do, before the user lets it.
  function promptBox(app, pr) {
    const perms = pr.permissions && typeof pr.permissions === 'object' ? pr.permissions : {};
    const block = (title, items) => Array.isArray(items) && items.length
      ? h('div.us-perm', null, h('div.row-sub', null, title),
        ...items.slice(0, 24).map((x) => h('div.us-perm-item', null, String(x))),
        items.length > 24 ? h('div.row-sub', null, '+ ещё ' + (items.length - 24)) : null)
      : null;
    const download = app.us.cat.mode === 'download';
    const size = typeof pr.size === 'number' ? (pr.size < 1024 ? pr.size + ' Б' : Math.floor(pr.size / 1024) + ' КБ') : '';
    return h('div.us-prompt', { role: 'group', 'aria-label': 'Подтверждение установки' },
      h('div.row-title.us-prompt-name', null, (pr.reinstall ? 'Переустановка: ' : 'Установка: ') + (pr.name || '')),
      h('div.row-sub', null, [pr.version ? 'v' + pr.version : '', pr.author || 'без автора', size].filter(Boolean).join(' · ')),
      ...(Array.isArray(perms.warnings) ? perms.warnings : []).map((w) => h('div.row-sub.us-warning', null, String(w))),
      block('Сайты', perms.matches), block('Сайты (@include)', perms.includes), block('Доступ к API', perms.grants),
      block('Сетевые запросы (@connect)', perms.connects), block('Внешние библиотеки (@require)', perms.requires),
      block('Ресурсы', perms.resources),
      h('div.us-prompt-actions', null,
        h('button.btn.small.us-prompt-cancel', { type: 'button', onclick: () => {
          // The core drops the prepared script too, so the prompt cannot install later.
          if (typeof pr.token === 'string' && pr.token) app.send({ cmd: 'userscriptsCatalog', act: 'cancel', token: pr.token });
          app.us.prompt = null;
          redraw(app);
        } }, 'Отмена'),
        h('button.btn.small.primary.us-prompt-go', { type: 'button', onclick: () => {
          app.us.cat.note = download ? 'Скачиваю и устанавливаю…' : 'Устанавливаю…';
          // Both install the code the prompt describes: the core keeps it under the token.
          app.send({ cmd: 'userscriptsCatalog', act: download ? 'download' : 'install', token: pr.token });
          app.us.prompt = null;
          redraw(app);
        } }, download ? 'Скачать и установить' : 'Установить')));
  }

  function drawCatalog(app, p) {
    const c = app.us.cat;
    const page = c.page;
    p.note.textContent = c.note || '';
    if (page && typeof page === 'object') {
      const src = page.source || 'Greasy Fork';
      p.meta.textContent = src + ' · ' + (page.count || 0) + ' скриптов' + (page.live ? ' · обновлён' : '');
    }
    const rows = [];
    if (app.us.prompt) rows.push({ sig: 'prompt' + JSON.stringify(app.us.prompt) + c.mode, make: () => promptBox(app, app.us.prompt) });
    if (!page) rows.push({ sig: 'loading', make: () => h('div.empty', null, 'Загрузка…') });
    const items = page && Array.isArray(c.items) ? c.items : [];
    for (const s of items) if (s && typeof s === 'object') rows.push({ sig: 'c' + JSON.stringify(s), make: () => catalogCard(app, s) });
    if (page && !items.length) rows.push({ sig: 'none', make: () => h('div.empty', null, 'Ничего не нашлось.') });
    if (page && items.length < (page.total || 0)) {
      rows.push({ sig: 'more' + items.length, make: () => h('button.btn.small.us-cat-more', { type: 'button',
        onclick: () => askCatalog(app, items.length) }, 'Показать ещё') });
    }
    syncRows(p.catList, rows);
  }

  function redraw(app) {
    const cur = app.local.panel;
    if (cur && cur.name === 'extensions') panel.draw(app, cur.p);
  }

  const panel = {
    build(app) {
      const p = U.panels.shell(app, 'extensions');
      p.count = h('span.us-count');
      const tab = (name, label, extra) => h('button.btn.small.us-tab-' + name, { type: 'button',
        onclick: () => { app.us.view = name; if (name === 'catalog' && !app.us.cat.page) askCatalog(app, 0); redraw(app); } },
        label, extra || null);
      p.tabInstalled = tab('installed', 'Установленные ', p.count);
      p.tabCatalog = tab('catalog', 'Каталог');
      p.tabs = h('div.us-tabs', null, p.tabInstalled, p.tabCatalog);
      p.list = h('div.list.us-list');
      // The catalog's own controls are built once, so typing is never redrawn away.
      if (!app.us.cat) app.us.cat = { q: '', sort: 'popular', page: null, items: [], note: '', mode: 'install' };
      const c = app.us.cat;
      p.q = h('input.search.us-cat-q', { type: 'search', placeholder: 'Поиск скриптов или tag:тема', spellcheck: 'false', value: c.q });
      p.q.addEventListener('input', () => { c.q = p.q.value; askCatalog(app, 0); });
      p.sort = h('select.us-cat-sort', { 'aria-label': 'Порядок' }, ...kSorts.map(([v, t]) => h('option', { value: v }, t)));
      p.sort.value = c.sort;
      p.sort.addEventListener('change', () => { c.sort = p.sort.value; askCatalog(app, 0); });
      p.refresh = h('button.btn.small.us-cat-refresh', { type: 'button', title: 'Загрузить свежий список с сайта',
        onclick: () => app.send({ cmd: 'userscriptsCatalog', act: 'refresh', q: c.q.trim() }) }, 'Обновить');
      p.meta = h('div.row-sub.us-cat-meta');
      p.note = h('div.row-sub.us-cat-note', { role: 'status' });
      p.catList = h('div.list.us-cat-list');
      p.catalog = h('div.us-catalog', null, h('div.us-cat-bar', null, p.q, p.sort, p.refresh), p.meta, p.note, p.catList);
      p.folder = h('button.btn.small.ghost.us-folder', { type: 'button', title: 'Файлы .js из этой папки работают на всех страницах',
        onclick: () => app.send({ cmd: 'userscripts' }) }, icon('folder'), ' Папка скриптов');
      p.tabs.append(p.folder);
      p.site = buildSiteCommands('div');
      p.body.append(p.site.el, p.tabs, p.list, p.catalog);
      // Opening the panel forgets the list: it is asked for afresh.
      app.us.loaded = false;
      if (!app.us.view) app.us.view = 'installed';
      return p;
    },
    draw(app, p) {
      drawSiteCommands(app, p.site);
      const onCatalog = app.us.view === 'catalog';
      p.tabInstalled.classList.toggle('active', !onCatalog);
      p.tabCatalog.classList.toggle('active', onCatalog);
      p.list.hidden = onCatalog;
      p.catalog.hidden = !onCatalog;
      if (onCatalog) {
        if (!app.us.cat.page && !app.us.cat.asked) { app.us.cat.asked = true; askCatalog(app, 0); }
        drawCatalog(app, p);
      }
      if (!app.us.loaded) {
        syncRows(p.list, [{ sig: 'loading', make: () => h('div.empty', null, 'Загрузка…') }]);
        ask(app);
        return;
      }
      const items = (Array.isArray(app.us.items) ? app.us.items : []).filter((s) => s && typeof s === 'object');
      p.count.textContent = String(items.length);
      const rows = items.map((s) => ({ sig: JSON.stringify(s), make: () => row(app, s) }));
      if (!rows.length) rows.push({ sig: 'empty', make: () => h('div.empty', null, 'Скрипты не установлены.') });
      // Files the core did not load (too large, alone or together), named.
      const leftOut = app.us.installed && typeof app.us.installed.leftOut === 'string' ? app.us.installed.leftOut : '';
      if (leftOut) rows.push({ sig: 'left-out:' + leftOut, make: () => h('div.row-sub.us-left-out', { role: 'status' }, leftOut) });
      syncRows(p.list, rows);
    },
    keys: ['userscriptsSite'],
  };

  // The core's answers. A list reply for another query or order is late
  // and dropped; one with an offset adds to what is shown.
  function catalog(app, page) {
    if (!page || typeof page !== 'object') return;
    if (!app.us.cat) app.us.cat = { q: '', sort: 'popular', page: null, items: [], note: '', mode: 'install' };
    const c = app.us.cat;
    if (page.query !== c.q.trim() || page.sort !== c.sort) return;
    const items = Array.isArray(page.items) ? page.items : [];
    c.items = page.offset ? c.items.concat(items) : items;
    c.page = page;
    redraw(app);
  }

  // The installed list: keep the items and redraw the panel when it is shown.
  function installed(app, list) {
    app.us.installed = list;
    app.us.items = list && Array.isArray(list.items) ? list.items : [];
    app.us.loaded = true;
    redraw(app);
  }

  function note(app, text) {
    if (!app.us.cat) return;
    app.us.cat.note = text;
    redraw(app);
  }

  function relist(app) {
    if (app.us.cat && app.us.cat.page) askCatalog(app, 0);
  }

  U.scriptsPanel = panel;
  U.scriptsPanel.installed = installed;
  U.scriptsPanel.catalog = catalog;
  U.scriptsPanel.prompt = (app, pr) => {
    app.us.prompt = pr && typeof pr === 'object' ? pr : null;
    note(app, '');
  };
  U.scriptsPanel.installError = (app, text) => note(app, String(text || ''));
  U.scriptsPanel.installDone = (app, r) => {
    note(app, r && r.ok ? 'Скрипт «' + (r.name || '') + '» установлен.' : String((r && r.error) || ''));
    relist(app);
  };
  U.scriptsPanel.downloadDone = (app, r) => {
    note(app, r && r.ok ? 'Скрипт «' + (r.name || '') + '» скачан и установлен: ' + (r.path || '') : String((r && r.error) || ''));
    relist(app);
  };
  U.scriptsPanel.catalogRefresh = (app, r) => {
    if (!r || r.pending) return note(app, 'Обновляю каталог…');
    note(app, r.ok ? 'Каталог обновлён: добавлено ' + (r.added || 0) + '.' : String(r.error || ''));
    relist(app);
  };
})(globalThis);
