// The extensions panel: the installed userscripts, one row each with name,
// author, version, origin, state and first warning, a switch and a remove
// button. The list does not travel in the view model; the panel asks for it
// when it is drawn without one, and the core hands it to usInstalled.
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

  const panel = {
    build(app) {
      const p = U.panels.shell(app, 'extensions');
      p.count = h('span.us-count');
      p.tabs = h('div.us-tabs', null, h('button.btn.small.active', { type: 'button' }, 'Установленные ', p.count));
      p.list = h('div.list.us-list');
      p.body.append(p.tabs, p.list);
      // Opening the panel forgets the list: it is asked for afresh.
      app.us.loaded = false;
      return p;
    },
    draw(app, p) {
      if (!app.us.loaded) {
        syncRows(p.list, [{ sig: 'loading', make: () => h('div.empty', null, 'Загрузка…') }]);
        ask(app);
        return;
      }
      const items = (Array.isArray(app.us.items) ? app.us.items : []).filter((s) => s && typeof s === 'object');
      p.count.textContent = String(items.length);
      const rows = items.map((s) => ({ sig: JSON.stringify(s), make: () => row(app, s) }));
      if (!rows.length) rows.push({ sig: 'empty', make: () => h('div.empty', null, 'Скрипты не установлены.') });
      syncRows(p.list, rows);
    },
    keys: [],
  };

  // The core's answer: keep the items and redraw the panel when it is shown.
  function installed(app, list) {
    app.us.installed = list;
    app.us.items = list && Array.isArray(list.items) ? list.items : [];
    app.us.loaded = true;
    const cur = app.local.panel;
    if (cur && cur.name === 'extensions') panel.draw(app, cur.p);
  }

  U.scriptsPanel = panel;
  U.scriptsPanel.installed = installed;
})(globalThis);
