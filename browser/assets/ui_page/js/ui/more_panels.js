// Panels over the open tabs and the page: the tab search (open and recently
// closed tabs), the tab groups, the page translation and the look
// customiser. Page titles and addresses are shown as text only.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, favicon, clear, hueOf } = U.dom;

  const str = (v) => (typeof v === 'string' ? v : '');
  const listOf = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);

  function matches(query, ...fields) {
    if (!query) return true;
    return fields.map(str).join(' ').toLowerCase().includes(query);
  }

  function groupColor(name) {
    return 'hsl(' + hueOf(name) + ' 70% 55%)';
  }

  // Tab search: typing filters open tabs and recently closed ones; a click
  // on an open tab activates it, on a closed one opens it again.
  const tabs = {
    build(app) {
      const p = U.panels.shell(app, 'tabs');
      p.query = '';
      p.input = h('input.search', { type: 'search', placeholder: 'Поиск по вкладкам', spellcheck: 'false',
        'data-testid': 'tabs-search', 'aria-label': 'Поиск по вкладкам' });
      p.input.addEventListener('input', () => { p.query = p.input.value; tabs.draw(app, p); });
      // Enter takes the first open tab that matches.
      p.input.addEventListener('keydown', (e) => {
        if (e.key !== 'Enter') return;
        const first = p.list.querySelector('.tab-row.open-tab');
        if (first) { e.preventDefault(); first.click(); }
      });
      p.list = h('div.list', { 'data-testid': 'tabs-list' });
      p.body.append(h('div.search-wrap', null, icon('search'), p.input), p.list);
      requestAnimationFrame(() => p.input.focus());
      return p;
    },
    // Rows whose content did not change are kept, so a push that lands
    // between a press and its release never takes the button away.
    draw(app, p) {
      const q = p.query.trim().toLowerCase();
      const open = listOf(app.state.tabs).filter((t) => matches(q, t.title, t.url, t.group));
      const entries = open.map((t) => ({
        sig: JSON.stringify(['open', t.id, str(t.title), str(t.url), str(t.favicon), t.group || '', !!t.active]),
        make: () => {
          const close = h('button.icon-btn.tab-row-close', { title: 'Закрыть вкладку', 'aria-label': 'Закрыть ' + (str(t.title) || str(t.url)),
            onclick: () => app.send({ cmd: 'closeTab', id: t.id }) }, icon('close'));
          const sub = [t.group ? 'Группа «' + t.group + '»' : '', U.suggest.bareAddress(str(t.url))].filter(Boolean).join(' · ');
          const row = h('div.row.link.tab-row.open-tab' + (t.active ? '.current' : ''), { 'data-id': String(t.id), title: str(t.url) },
            favicon(str(t.url), str(t.favicon)),
            h('div.row-text', null, h('div.row-title', null, str(t.title) || U.suggest.bareAddress(str(t.url)) || 'Новая вкладка'),
              h('div.row-sub', null, sub)),
            h('div.row-tools.always', null, close));
          row.addEventListener('click', (e) => {
            if (e.target.closest('button')) return;
            app.send({ cmd: 'selectTab', id: t.id });
            app.send({ cmd: 'panel', name: '' });
          });
          return row;
        },
      }));
      if (!open.length) {
        const text = q ? 'Среди открытых вкладок ничего не найдено.' : 'Вкладок нет.';
        entries.push({ sig: JSON.stringify(['empty', text]), make: () => h('div.empty', null, text) });
      }
      const closed = listOf(app.state.closedTabs).filter((c) => matches(q, c.title, c.url));
      if (closed.length) entries.push({ sig: 'closed-title', make: () => h('h3.group-title', null, 'Недавно закрытые') });
      for (const c of closed) {
        entries.push({
          sig: JSON.stringify(['closed', c.idx, str(c.title), str(c.url)]),
          make: () => {
            const row = h('div.row.link.tab-row.closed-tab', { title: str(c.url) }, favicon(str(c.url), ''),
              h('div.row-text', null, h('div.row-title', null, str(c.title) || U.suggest.bareAddress(str(c.url))),
                h('div.row-sub', null, U.suggest.bareAddress(str(c.url)))),
              h('div.row-tools.always', null, icon('restoreTabs')));
            row.addEventListener('click', () => app.send({ cmd: 'reopenTab', idx: c.idx }));
            return row;
          },
        });
      }
      U.dom.syncRows(p.list, entries);
    },
    keys: ['tabs', 'closedTabs'],
  };

  // Groups: each group's colour, name and size, with its commands.
  const groups = {
    build(app) {
      const p = U.panels.shell(app, 'groups');
      p.list = h('div.list', { 'data-testid': 'groups-list' });
      p.body.append(p.list);
      return p;
    },
    draw(app, p) {
      const list = clear(p.list);
      const all = listOf(app.state.tabs);
      const collapsed = new Set(Array.isArray(app.state.collapsedGroups) ? app.state.collapsedGroups : []);
      const names = U.ctxmenu.groupNames(all);
      for (const name of names) {
        const members = all.filter((t) => t.group === name);
        const folded = collapsed.has(name);
        const tool = (title, iconName, cmd) => h('button.icon-btn', { title, 'aria-label': title + ' «' + name + '»', onclick: () => app.send(cmd) }, icon(iconName));
        const rename = h('button.icon-btn', { title: 'Переименовать', 'aria-label': 'Переименовать «' + name + '»',
          onclick: () => U.panels.promptText(app, 'Переименовать группу', 'Название группы', name, (v) => {
            if (v.trim() && v.trim() !== name) app.send({ cmd: 'groupRename', old: name, name: v.trim() });
          }) }, icon('edit'));
        const title = h('div.group-name', { title: 'Перейти к группе' }, h('div.row-title', null, name),
          h('div.row-sub', null, members.length + ' ' + U.format.plural(members.length, 'вкладка', 'вкладки', 'вкладок') +
            (folded ? ' · свёрнута' : '')));
        title.addEventListener('click', () => app.send({ cmd: 'groupFocus', name }));
        const row = h('div.row.group-row' + (folded ? '.folded' : ''), { 'data-group': name },
          h('span.group-dot', { style: { background: groupColor(name) } }),
          h('div.row-text', null, title,
            h('div.group-actions', null,
              h('button.btn.small.group-fold', { onclick: () => app.send({ cmd: 'groupCollapse', name }) }, folded ? 'Развернуть' : 'Свернуть'),
              h('button.btn.small.ghost.group-ungroup', { onclick: () => app.send({ cmd: 'groupUngroup', name }) }, 'Разгруппировать'))),
          h('div.row-tools.always', null, tool('Новая вкладка в группе', 'plus', { cmd: 'groupNewTab', name }), rename,
            tool('Закрыть группу', 'close', { cmd: 'groupClose', name })));
        list.append(row);
      }
      if (!names.length) {
        list.append(h('div.empty', null, 'Групп пока нет. Откройте меню вкладки (правый щелчок) и выберите «В новую группу…».'));
      }
    },
    keys: ['tabs', 'collapsedGroups'],
  };

  // Target languages offered first; a code saved earlier that is not
  // among them is still shown.
  const kLangs = [['ru', 'Русский'], ['en', 'Английский'], ['uk', 'Украинский'], ['be', 'Белорусский'], ['kk', 'Казахский'],
    ['de', 'Немецкий'], ['fr', 'Французский'], ['es', 'Испанский'], ['it', 'Итальянский'], ['pt', 'Португальский'],
    ['pl', 'Польский'], ['tr', 'Турецкий'], ['zh-CN', 'Китайский'], ['ja', 'Японский'], ['ko', 'Корейский'], ['ar', 'Арабский']];

  const translate = {
    build(app) {
      const p = U.panels.shell(app, 'translate');
      p.select = h('select.select', { id: 'translate-lang', 'data-testid': 'translate-lang' });
      p.page = h('div.row-sub', { 'data-testid': 'translate-page' });
      p.go = h('button.btn.primary', { 'data-testid': 'translate-go', onclick: () => app.send({ cmd: 'translate', lang: p.select.value }) },
        'Перевести страницу');
      p.body.append(h('div.card', null, h('h4.card-title', null, 'Перевод страницы'),
        h('div.setting', null, h('div.setting-text', null,
          h('label.setting-label', { for: 'translate-lang', 'data-testid': 'translate-lang-label' }, 'Перевести на')),
        h('div.setting-input', null, p.select)),
        p.page,
        h('div.setting.setting-action', null, p.go)));
      p.drawnLang = null;
      return p;
    },
    draw(app, p) {
      const saved = str(app.state.translateLang) || 'ru';
      // The user's pick stays until the saved language itself changes.
      if (p.drawnLang !== saved) {
        const options = kLangs.some(([code]) => code === saved) ? kLangs : kLangs.concat([[saved, saved]]);
        clear(p.select).append(...options.map(([code, label]) => h('option', { value: code }, label)));
        p.select.value = saved;
        p.drawnLang = saved;
      }
      const url = str(app.state.url);
      const web = /^https?:\/\//i.test(url);
      p.page.textContent = web ? 'Перевод откроется в новой вкладке: ' + U.suggest.bareAddress(url)
        : 'Перевод работает только для обычных сайтов.';
      p.go.disabled = !web;
    },
    keys: ['translateLang', 'url'],
  };

  // The look customiser: the same controls as the appearance settings
  // (presets and saved looks, theme, colours, tab shape, corners, font,
  // opacity), built from the one settings schema.
  const kCustomGroups = ['Пресеты и сохранённые оформления', 'Тема и стиль'];
  const custom = {
    build(app) {
      const p = U.panels.shell(app, 'custom');
      p.updaters = [];
      const look = U.settings.sections.find((s) => s.id === 'look');
      const builders = U.settingsPanel.builders;
      for (const g of look ? look.groups.filter((x) => kCustomGroups.includes(x.title)) : []) {
        const card = h('div.card', null, h('h4.card-title', null, g.title));
        for (const c of g.controls) {
          const built = (builders[c.type] || builders.text)(app, c);
          card.append(built.el);
          p.updaters.push(built.update);
        }
        p.body.append(card);
      }
      p.body.append(h('div.setting.setting-action', null,
        h('button.btn.ghost', { onclick: () => app.send({ cmd: 'panel', name: 'settings' }) }, 'Все настройки оформления')));
      return p;
    },
    draw(app, p) {
      for (const u of p.updaters) u(app.state);
    },
    keys: 'all',
  };

  U.morePanels = { tabs, groups, translate, custom };
})(globalThis);
