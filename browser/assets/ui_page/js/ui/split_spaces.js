// The split view's divider, and the workspaces and saved tab sets panels.
// The divider lies in the strip the core leaves uncovered between the two
// pages; dragging it sends the ratio as it goes and once more, committed,
// at the end.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;

  const kDivider = 7;  // the core's divider width
  const kSpaceIcons = { star: '★', work: '💼', study: '📚', game: '🎮', home: '🏠', globe: '🌐' };

  function activeTab(app) {
    const tabs = Array.isArray(app.state.tabs) ? app.state.tabs : [];
    return tabs.find((t) => t && t.active) || null;
  }

  // The left side's width for a ratio, as the core computes it.
  function splitLeft(width, ratio) {
    const avail = Math.max(width - kDivider, 2);
    const minPane = Math.max(Math.min(avail * 0.5, 240), 1);
    const maxPane = Math.max(avail - minPane, minPane);
    const r = Number.isFinite(ratio) ? Math.min(Math.max(ratio, 0), 1) : 0;
    return Math.min(Math.max(Math.round(avail * r), minPane), maxPane);
  }

  function ratioAt(x) {
    const avail = Math.max(window.innerWidth - kDivider, 2);
    return Math.min(Math.max((x - kDivider / 2) / avail, 0), 1);
  }

  function buildDivider(app) {
    const el = h('div.split-divider', { role: 'separator', 'aria-orientation': 'vertical', title: 'Потяните, чтобы изменить ширину; двойной щелчок меняет стороны', 'data-testid': 'split-divider' });
    el.hidden = true;
    let dragging = false;
    const move = (e) => {
      if (!dragging) return;
      const value = ratioAt(e.clientX);
      el.style.left = splitLeft(window.innerWidth, value) + 'px';
      app.send({ cmd: 'splitRatio', value });
    };
    const end = (e) => {
      if (!dragging) return;
      dragging = false;
      el.classList.remove('dragging');
      document.removeEventListener('mousemove', move, true);
      document.removeEventListener('mouseup', end, true);
      app.send({ cmd: 'splitRatio', value: ratioAt(e.clientX), commit: true });
    };
    el.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      dragging = true;
      el.classList.add('dragging');
      document.addEventListener('mousemove', move, true);
      document.addEventListener('mouseup', end, true);
    });
    el.addEventListener('dblclick', () => {
      const tab = activeTab(app);
      if (tab) app.send({ cmd: 'splitSwap', id: tab.id });
    });
    el.isDragging = () => dragging;
    return el;
  }

  function syncDivider(app) {
    const el = app.els.divider;
    if (!el || (el.isDragging && el.isDragging())) return;
    const tab = activeTab(app);
    const split = tab && tab.split && typeof tab.split === 'object' ? tab.split : null;
    el.hidden = !split;
    if (!split) return;
    el.style.left = splitLeft(window.innerWidth, Number(split.ratio)) + 'px';
  }

  function row(title, sub, lead, tools, onOpen, testid) {
    const r = h('div.row.link', { 'data-testid': testid }, lead,
      h('div.row-text', null, h('div.row-title', null, title), h('div.row-sub', null, sub)),
      h('div.row-tools', null, tools));
    r.addEventListener('click', (e) => {
      if (!e.target.closest('button')) onOpen();
    });
    return r;
  }

  function tool(title, iconName, run) {
    return h('button.icon-btn', { title, onclick: run }, icon(iconName));
  }

  function listPanel(name, newLabel, newTestid, onNew, drawRows, keys) {
    return {
      build(app) {
        const p = U.panels.shell(app, name);
        p.list = h('div.list');
        p.body.append(p.list);
        p.root.append(h('footer.panel-foot', null,
          h('button.btn.primary', { 'data-testid': newTestid, onclick: () => onNew(app) }, newLabel)));
        return p;
      },
      draw(app, p) {
        drawRows(app, clear(p.list));
      },
      keys,
    };
  }

  const spaces = listPanel('spaces', 'Новое из открытых вкладок', 'space-new',
    (app) => U.panels.promptText(app, 'Новое пространство', 'Название', '', (name) => app.send({ cmd: 'spaceNew', name, icon: 'star' })),
    (app, list) => {
      const all = Array.isArray(app.state.workspaces) ? app.state.workspaces : [];
      if (!all.length) list.append(h('div.empty', null, 'Пространств пока нет: соберите вкладки и создайте первое.'));
      for (const w of all) {
        const glyph = h('button.space-icon', { title: 'Сменить значок', onclick: () => app.send({ cmd: 'spaceIcon', id: w.id }) }, kSpaceIcons[w.icon] || kSpaceIcons.star);
        const tools = [
          w.active ? tool('Сохранить вкладки', 'download', () => app.send({ cmd: 'spaceSave' })) : null,
          tool('Переименовать', 'settings', () => U.panels.promptText(app, 'Переименовать пространство', 'Название', w.name, (name) => app.send({ cmd: 'spaceRename', id: w.id, name }))),
          tool('Удалить', 'close', () => U.panels.confirmThen(app, 'Удалить пространство «' + w.name + '»?', 'Удалить', () => app.send({ cmd: 'spaceDelete', id: w.id }))),
        ];
        const r = row(w.name, (w.active ? 'Открыто · ' : '') + w.count + ' вкл.', glyph, tools, () => app.send({ cmd: 'spaceOpen', id: w.id }), 'space-row');
        r.classList.toggle('active', !!w.active);
        list.append(r);
      }
    }, ['workspaces']);

  const sets = listPanel('sets', 'Сохранить открытые вкладки', 'set-save',
    (app) => U.panels.promptText(app, 'Сохранить набор', 'Название', '', (name) => app.send({ cmd: 'setSave', name })),
    (app, list) => {
      const all = Array.isArray(app.state.sets) ? app.state.sets : [];
      if (!all.length) list.append(h('div.empty', null, 'Сохранённых наборов пока нет.'));
      for (const s of all) {
        const titles = Array.isArray(s.titles) ? s.titles.join(' · ') : '';
        const tools = [
          tool('Переименовать', 'settings', () => U.panels.promptText(app, 'Переименовать набор', 'Название', s.name, (name) => app.send({ cmd: 'setRename', old: s.name, name }))),
          tool('Удалить', 'close', () => U.panels.confirmThen(app, 'Удалить набор «' + s.name + '»?', 'Удалить', () => app.send({ cmd: 'setDelete', name: s.name }))),
        ];
        list.append(row(s.name, s.count + ' вкл.' + (titles ? ' · ' + titles : ''), icon('bookmarks'), tools, () => app.send({ cmd: 'setOpen', name: s.name }), 'set-row'));
      }
    }, ['sets']);

  U.splitSpaces = { buildDivider, syncDivider, splitLeft, panels: { spaces, sets } };
})(globalThis);
