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

  const importPanel = {
    build(app) {
      const p = U.panels.shell(app, 'import');
      p.root.querySelector('h2').textContent = 'Импорт из браузеров';
      p.body.append(
        h('div.panel-hero', null, h('div.hero-sign', null, '⇩'), h('div.row-title', null, 'закладки, история и пароли'),
          h('div.row-sub', null, 'LUMRA читает данные локально и только добавляет их к твоим. В других браузерах ничего не меняется. Если браузер запущен и держит базу, закрой его и попробуй снова.')),
        h('h3.panel-section', null, 'Найдено на этом ПК'));
      p.list = h('div.list', { 'data-testid': 'import-list' });
      p.status = h('div');
      p.body.append(p.list, p.status);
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

  U.importPanel = importPanel;
  U.importFormat = { shortPath, sourceLine };
})(globalThis);
