// The import panel (other browsers' bookmarks and history found on this
// computer) and the backup panel (sections to export, merge or replace).
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  // A long profile path keeps its end, where the profile's own name is.
  function shortPath(path) {
    const chars = Array.from(String(path || ''));
    return chars.length > 72 ? '…' + chars.slice(-71).join('') : chars.join('');
  }

  function sourceLine(s) {
    const parts = [];
    if (s.bookmarks) parts.push('закладки');
    if (s.history) parts.push('история');
    parts.push(shortPath(s.profile));
    return parts.join(' · ');
  }

  function statusLine(app) {
    const text = typeof app.state.status === 'string' ? app.state.status : '';
    return text ? h('div.panel-status', { 'data-testid': 'import-status' }, text) : null;
  }

  // Passwords come from a CSV file that the other browser writes itself.
  function passwordSection(app) {
    return h('div', { 'data-testid': 'import-passwords' },
      h('h3.group-title', null, 'Пароли'),
      h('div.row-sub', { style: { whiteSpace: 'normal', padding: '0 16px' } }, 'Сохрани пароли другого браузера в файл CSV (в его настройках паролей: «Экспорт паролей»). ' +
        'Нужны колонки адреса сайта, логина и пароля. Логин, уже сохранённый для того же сайта, получит пароль из файла. ' +
        'После импорта удали файл: пароли в нём не защищены.'),
      h('div.panel-actions', null, h('button.btn', { 'data-testid': 'import-passwords-run',
        onclick: () => app.send({ cmd: 'importPasswords' }) }, 'Импортировать пароли из CSV…')));
  }

  const importPanel = {
    build(app) {
      const p = U.panels.shell(app, 'import');
      p.root.querySelector('h2').textContent = 'Импорт из браузеров';
      p.body.append(
        h('div.panel-hero', null, h('div.hero-sign', null, '⇩'), h('div.row-title', null, 'закладки, история и пароли'),
          h('div.row-sub', null, 'LUMRA читает данные локально и только добавляет их к твоим. В других браузерах ничего не меняется. Если браузер запущен и держит базу, закрой его и попробуй снова.')),
        h('h3.group-title', null, 'Найдено на этом ПК'));
      p.list = h('div.list', { 'data-testid': 'import-list' });
      p.status = h('div');
      p.body.append(p.list, passwordSection(app), p.status);
      return p;
    },
    draw(app, p) {
      const list = clear(p.list);
      const rows = Array.isArray(app.state.importBrowsers) ? app.state.importBrowsers.filter((s) => s && typeof s.id === 'string') : [];
      if (!rows.length) {
        list.append(h('div.empty', { 'data-testid': 'import-empty' },
          'Профили не найдены. Если браузер установлен, запусти его хотя бы раз, чтобы он создал профиль.'));
      }
      for (const s of rows) {
        list.append(h('div.row', { 'data-testid': 'import-row', 'data-id': s.id },
          h('div.row-text', null, h('div.row-title', null, String(s.name || s.id)), h('div.row-sub', null, sourceLine(s))),
          h('div.row-tools.always', null, h('button.btn.small', { 'data-testid': 'import-run',
            onclick: () => app.send({ cmd: 'importRun', id: s.id }) }, 'Импортировать'))));
      }
      const status = statusLine(app);
      clear(p.status);
      if (status) p.status.append(status);
    },
    keys: ['importBrowsers', 'status'],
  };

  // An array's length, or a count the core gives for a list the page holds
  // only a share of (bookmarks, history).
  function count(app, key) {
    const v = app.state[key];
    return Array.isArray(v) ? v.length : Number(v) || 0;
  }

  const kSections = [
    ['bkBookmarks', 'Закладки', (app) => count(app, 'bookmarkCount') + ' шт.'],
    ['bkSettings', 'Настройки', () => 'быстрый доступ к основным разделам настроек'],
    ['bkHistory', 'История', (app) => count(app, 'historyCount') + ' записей в панели'],
    ['bkSession', 'Вкладки', () => 'текущая сессия'],
    ['bkSpaces', 'Пространства', (app) => count(app, 'workspaces') + ' наборов'],
    ['bkSets', 'Наборы вкладок', (app) => count(app, 'sets') + ' сохранённых'],
  ];

  // A switch row: flips on the page at once, the core follows with a push.
  function switchRow(app, key, title) {
    const sw = h('button.switch', { role: 'switch', 'aria-label': title, 'data-testid': 'backup-' + key });
    sw.append(h('span.knob'));
    const sub = h('div.row-sub');
    const row = h('div.row.clickable', null, h('div.row-text', null, h('div.row-title', null, title), sub), sw);
    sw.addEventListener('click', (e) => {
      e.stopPropagation();
      sw.classList.toggle('on');
      app.send({ cmd: 'toggle', name: key });
    });
    row.addEventListener('click', () => sw.click());
    return { row, sw, sub };
  }

  const backupPanel = {
    build(app) {
      const p = U.panels.shell(app, 'backup');
      p.body.append(
        h('div.panel-hero', null, h('div.hero-sign', null, '⇅'),
          h('div.row-title', null, 'закладки, настройки, история, вкладки, пространства и наборы'),
          h('div.row-sub', null, 'Копия — обычный JSON-файл. Экспорт выбирает только отмеченные пункты. При импорте можно заменить данные или добавить к текущим.')),
        h('h3.group-title', null, 'Что сохранять'));
      p.rows = {};
      for (const [key, title] of kSections) {
        p.rows[key] = switchRow(app, key, title);
        p.body.append(p.rows[key].row);
      }
      p.body.append(h('h3.group-title', null, 'Как восстанавливать'));
      p.rows.bkReplace = switchRow(app, 'bkReplace', 'Заменить данные');
      p.body.append(p.rows.bkReplace.row,
        h('div.panel-actions', null,
          h('button.btn.primary', { 'data-testid': 'backup-export', onclick: () => app.send({ cmd: 'backupExport' }) }, 'Экспортировать'),
          h('button.btn', { 'data-testid': 'backup-import', onclick: () => app.send({ cmd: 'backupImport' }) }, 'Импортировать…')),
        h('div.row-sub', null, 'При замене вкладок текущие закроются и откроется сессия из копии. Настройки применяются сразу, часть изменений — после перезапуска.'));
      p.status = h('div');
      p.body.append(p.status);
      return p;
    },
    draw(app, p) {
      for (const [key, , line] of kSections) {
        p.rows[key].sw.classList.toggle('on', app.state[key] === true);
        p.rows[key].sub.textContent = line(app);
      }
      p.rows.bkReplace.sw.classList.toggle('on', app.state.bkReplace === true);
      p.rows.bkReplace.sub.textContent = app.state.bkReplace === true ? 'старые данные будут заменены' : 'добавить к текущим';
      const status = statusLine(app);
      clear(p.status);
      if (status) p.status.append(status);
    },
    keys: ['bkBookmarks', 'bkSettings', 'bkHistory', 'bkSession', 'bkSpaces', 'bkSets', 'bkReplace', 'bookmarkCount', 'historyCount',
      'workspaces', 'sets', 'status'],
  };

  U.importPanel = importPanel;
  U.backupPanel = backupPanel;
  U.importFormat = { shortPath, sourceLine };
})(globalThis);
