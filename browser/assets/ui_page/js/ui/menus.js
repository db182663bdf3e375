// Pop-up menus the page draws: the page context menu, a tab's menu, and the
// menus of the bookmarks bar. One is open at a time.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, favicon, clear } = U.dom;

  // items: {label, disabled, run} or null for a separator.
  function show(app, kind, items, x, y, extraClass) {
    const box = app.els.menu;
    clear(box);
    box.className = 'menu' + (extraClass ? ' ' + extraClass : '');
    for (const it of items) {
      if (!it) {
        box.append(h('div.menu-sep'));
        continue;
      }
      if (it.info) {
        box.append(h('div.menu-info' + (it.cls ? '.' + it.cls : ''), null, it.lead || null,
          h('div', null, h('div.menu-info-title', null, it.label), it.sub ? h('div.menu-info-sub', null, it.sub) : null)));
        continue;
      }
      const row = h('button.menu-item', { disabled: !!it.disabled, 'data-testid': it.testid }, it.lead || null, h('span', null, it.label));
      row.addEventListener('click', (e) => {
        e.stopPropagation();
        if (it.disabled) return;
        close(app, 'pick');
        it.run();
      });
      box.append(row);
    }
    box.hidden = false;
    box.style.left = '0px';
    box.style.top = '0px';
    const r = U.dom.layoutRect(box);
    const pos = U.overlay.placeMenu(x, y, r.w, r.h, window.innerWidth, window.innerHeight, 6);
    box.style.left = pos.x + 'px';
    box.style.top = pos.y + 'px';
    app.local.menu = { kind };
    app.reportOverlays();
    // The menu takes the keys (arrows, Escape) without marking an item.
    box.tabIndex = -1;
    box.focus({ preventScroll: true });
  }

  // how: "pick" (an item chosen), "dismiss" (the user closed it), "core"
  // (the core closed it and needs no message).
  function close(app, how) {
    const m = app.local.menu;
    if (!m) return;
    app.local.menu = null;
    app.els.menu.hidden = true;
    clear(app.els.menu);
    if (how === 'core') {
      app.reporter.forget('domOverlay');
      return;
    }
    if (m.kind === 'ctx') {
      if (how === 'dismiss') {
        app.reportOverlays();
        app.send({ cmd: 'ctxClose' });
      } else {
        // The core hides the menu and clears the overlay with the action.
        app.reporter.forget('domOverlay');
      }
    } else if (m.kind === 'tab') {
      app.send({ cmd: 'tabMenuClose' });
    } else {
      app.reportOverlays();
    }
  }

  function openContextMenu(app, data) {
    if (!data || typeof data !== 'object') return;
    app.local.ctxData = data;
    const items = U.ctxmenu.contextMenuItems(data).map((it) => it && {
      label: it.label, disabled: it.disabled,
      run: () => app.send(U.ctxmenu.contextCommand(it.act, data)),
    });
    const x = Number.isFinite(data.x) ? data.x : 12;
    const y = Number.isFinite(data.y) ? data.y : 12;
    show(app, 'ctx', items, x, y);
  }

  function openTabMenu(app, tab) {
    const groups = U.ctxmenu.groupNames(app.state.tabs);
    const items = U.ctxmenu.tabMenuItems(tab, app.state.tabs, groups).map((it) => it && {
      label: it.label, disabled: it.disabled,
      run: () => {
        if (it.prompt === 'group') U.panels.promptText(app, 'Новая группа', 'Название группы', '', (name) => {
          if (name.trim()) app.send({ cmd: 'tabGroup', id: it.id, name: name.trim() });
        });
        else app.send(it.cmd);
      },
    });
    let at = app.local.tabMenuAt;
    if (!at) {
      const el = app.els.tabs.querySelector('.tab[data-id="' + String(tab.id) + '"]');
      const r = el ? el.getBoundingClientRect() : { left: 12, bottom: 40 };
      at = { x: r.left, y: r.bottom };
    }
    app.local.tabMenuAt = null;
    show(app, 'tab', items, at.x, at.y);
    app.local.menu.tabId = tab.id;
  }

  function openBookmarkMenu(app, b, x, y) {
    show(app, 'bm', [
      { label: 'Открыть', run: () => app.send({ cmd: 'navigate', text: b.url }) },
      { label: 'Открыть в новой вкладке', run: () => app.send({ cmd: 'newTab', url: b.url }) },
      null,
      { label: 'Изменить…', run: () => U.panels.editBookmark(app, b) },
      { label: 'Удалить', run: () => app.send({ cmd: 'delBookmark', url: b.url }) },
    ], x, y);
  }

  function openGroupMenu(app, name, x, y) {
    show(app, 'bm', [
      { label: 'Новая вкладка в группе', run: () => app.send({ cmd: 'groupNewTab', name }) },
      { label: 'Переименовать группу…', run: () => U.panels.promptText(app, 'Переименовать группу', 'Название группы', name, (v) => {
        if (v.trim() && v.trim() !== name) app.send({ cmd: 'groupRename', old: name, name: v.trim() });
      }) },
      { label: 'Свернуть или развернуть', run: () => app.send({ cmd: 'groupCollapse', name }) },
      null,
      { label: 'Разгруппировать', run: () => app.send({ cmd: 'groupUngroup', name }) },
      { label: 'Закрыть группу', run: () => app.send({ cmd: 'groupClose', name }) },
      null,
      { label: 'Все группы…', run: () => app.send({ cmd: 'panel', name: 'groups' }) },
    ], x, y);
  }

  // What the address field's security mark means for the current page.
  function openSiteInfo(app, x, y) {
    const s = app.state;
    const sec = s.security && typeof s.security === 'object' ? s.security : {};
    const items = [{ info: true, cls: 'sec-' + (sec.level || 'idle'), label: sec.label || 'Внутренняя страница LUMRA', sub: sec.host || '' }];
    if (typeof sec.warning === 'string' && sec.warning) items.push({ info: true, cls: 'warn', label: sec.warning });
    if (!sec.internal && sec.host) {
      const n = Number(s.siteBlocked) || 0;
      items.push({ info: true, cls: 'plain', label: n ? 'Заблокировано на этом сайте: ' + n : 'На этом сайте ничего не заблокировано' });
      items.push(null);
      items.push({ label: 'Защита и разрешения сайта', run: () => app.send({ cmd: 'panel', name: 'shield' }) });
      items.push({ label: 'Перевести страницу…', run: () => app.send({ cmd: 'panel', name: 'translate' }) });
    }
    show(app, 'bm', items, x, y, 'menu-wide site-info');
  }

  // A menu holds what a person scans; past that the bookmarks panel, with
  // its search, takes over.
  const kOverflowItems = 200;

  // `list`: the bar's items that did not fit. The bar is given only the
  // first bookmarks; "bookmarkCount" says how many there are.
  function openBookmarkOverflow(app, list, x, y) {
    const items = list.slice(0, kOverflowItems).map((b) => ({
      label: b.title || U.suggest.bareAddress(b.url), lead: favicon(b.url, ''),
      run: () => app.send({ cmd: 'navigate', text: b.url }),
    }));
    const shown = Array.isArray(app.state.bookmarks) ? app.state.bookmarks.length : 0;
    const total = Math.max(Number(app.state.bookmarkCount) || 0, shown);
    if (list.length > kOverflowItems || total > shown) {
      items.unshift({
        label: 'Все закладки (' + total + ')', testid: 'bookmarks-all',
        run: () => app.send({ cmd: 'panel', name: 'bookmarks' }),
      }, null);
    }
    show(app, 'bm', items, x, y, 'menu-wide');
  }

  // The tab menu follows the view model's "tabMenu".
  function syncTabMenu(app) {
    const id = app.state.tabMenu;
    const m = app.local.menu;
    if (id === null || id === undefined) {
      if (m && m.kind === 'tab') close(app, 'core');
      return;
    }
    if (m && m.kind === 'tab' && m.tabId === id) return;
    const tab = (Array.isArray(app.state.tabs) ? app.state.tabs : []).find((t) => t && t.id === id);
    if (tab) openTabMenu(app, tab);
  }

  function menuRect(app) {
    const m = app.local.menu;
    if (!m || m.kind === 'tab') return null;
    return U.dom.layoutRect(app.els.menu);
  }

  // The tab menu's own place: the core opened it and keeps it open, so it is
  // reported apart from the menus whose report closes the core's overlays.
  function tabMenuRect(app) {
    const m = app.local.menu;
    return m && m.kind === 'tab' ? U.dom.layoutRect(app.els.menu) : null;
  }

  U.menus = { show, close, openContextMenu, openBookmarkMenu, openSiteInfo, openGroupMenu, openBookmarkOverflow, syncTabMenu, menuRect, tabMenuRect };
})(globalThis);
