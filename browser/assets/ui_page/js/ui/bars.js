// The window bars: tab strip with window buttons, toolbar with the address
// field, and the bookmarks bar.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, showIcon, favicon, hueOf, clear } = U.dom;

  function tabTitle(tab) {
    if (tab.title) return tab.title;
    if (!tab.url || tab.url.startsWith('lumra://newtab')) return 'Новая вкладка';
    return tab.url;
  }

  function windowButtons(app) {
    const s = app.state;
    return h('div.winbtns', null,
      h('button.winbtn.min', { title: 'Свернуть', onclick: () => app.send({ cmd: 'windowMin' }) }, icon('minimize')),
      h('button.winbtn.max', { title: s.maximized ? 'Восстановить' : 'Развернуть', onclick: () => app.send({ cmd: 'windowMax' }) },
        icon(s.maximized ? 'restore' : 'maximize')),
      h('button.winbtn.close', { title: 'Закрыть', onclick: () => app.send({ cmd: 'windowClose' }) }, icon('close')));
  }

  // Empty parts of the strip move the window; a double click maximises.
  function dragArea(el, app) {
    el.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.target.closest('button, .tab, .group-chip, input')) return;
      if (e.detail === 2) app.send({ cmd: 'windowMax' });
      else app.send({ cmd: 'windowDrag' });
    });
  }

  function buildStrip(app) {
    const strip = h('div.strip', { 'data-testid': 'tab-strip' });
    strip.id = 'strip';
    const tabs = h('div.tabs', { role: 'tablist' });
    tabs.addEventListener('wheel', (e) => {
      if (tabs.scrollWidth <= tabs.clientWidth) return;
      tabs.scrollLeft += e.deltaY || e.deltaX;
      e.preventDefault();
    }, { passive: false });
    const newTab = h('button.newtab', { 'data-testid': 'new-tab', title: 'Новая вкладка (Ctrl+T)', onclick: () => app.openNewTab({ cmd: 'newTab' }) }, icon('plus'));
    const lights = h('div.lights', null,
      h('button.light.l-close', { title: 'Закрыть', onclick: () => app.send({ cmd: 'windowClose' }) }),
      h('button.light.l-min', { title: 'Свернуть', onclick: () => app.send({ cmd: 'windowMin' }) }),
      h('button.light.l-max', { title: 'Во весь экран', onclick: () => app.send({ cmd: 'windowMax' }) }));
    const btnBox = h('div.winbox');
    strip.append(lights, tabs, newTab, h('div.strip-fill'), btnBox);
    dragArea(strip, app);
    app.els.strip = strip;
    app.els.tabs = tabs;
    app.els.winbox = btnBox;
    return strip;
  }

  // The hover card of a tab: title, site and, when asked for, its memory.
  function scheduleCard(app, tab, el) {
    clearTimeout(app.local.cardTimer);
    const delay = app.els.card.hidden ? 600 : 0;
    app.local.cardTimer = setTimeout(() => showCard(app, tab, el), delay);
  }

  function showCard(app, tab, el) {
    if (app.local.menu || !el.isConnected) return;
    const card = clear(app.els.card);
    const lines = [];
    if (tab.sleeping) lines.push('Выгружена для экономии памяти');
    else if (tab.frozen) lines.push('Заморожена');
    if (app.state.msHoverCards !== false && typeof tab.private === 'number' && tab.private > 0) lines.push('Память: ' + U.format.formatBytes(tab.private * 1048576));
    if (tab.msBlock) lines.push('Не выгружается: ' + tab.msBlock);
    card.append(h('div.card-title-line', null, tabTitle(tab)),
      h('div.card-host', null, U.format.hostOf(tab.url) || tab.url || ''),
      lines.length ? h('div.card-extra', null, lines.join('\n')) : '');
    const r = el.getBoundingClientRect();
    card.hidden = false;
    card.style.left = Math.max(6, Math.min(r.left, window.innerWidth - card.offsetWidth - 6)) + 'px';
    card.style.top = r.bottom + 6 + 'px';
    app.reportOverlays();
  }

  function hideCard(app) {
    clearTimeout(app.local.cardTimer);
    if (app.els.card.hidden) return;
    app.els.card.hidden = true;
    app.reportOverlays();
  }

  function drawTab(app, tab) {
    const classes = ['tab'];
    if (tab.active) classes.push('active');
    if (tab.pinned) classes.push('pinned');
    if (tab.sleeping) classes.push('sleeping');
    if (tab.incognito) classes.push('incognito');
    if (tab.group) classes.push('grouped');
    const title = tabTitle(tab);
    const el = h('div', {
      class: classes.join(' '), title, draggable: 'true', role: 'tab', 'data-testid': 'tab',
      dataset: { id: String(tab.id) },
      style: tab.group ? { '--group': 'hsl(' + hueOf(tab.group) + ' 70% 55%)' } : null,
    });
    const lead = tab.loading ? h('span.spinner') : favicon(tab.url, tab.favicon);
    el.append(lead);
    if (!tab.pinned) el.append(h('span.title', null, title));
    const marks = h('span.marks');
    if (tab.incognito) marks.append(icon('incognito', 'mark mark-private'));
    if (tab.muted) {
      const mute = h('button.mark-btn', { title: 'Включить звук', onclick: (e) => { e.stopPropagation(); app.send({ cmd: 'muteTab', id: tab.id }); } }, icon('muted', 'mark'));
      marks.append(mute);
    }
    if (tab.sleeping) marks.append(h('span.mark-wrap', { title: 'Вкладка выгружена из памяти' }, icon('sleep', 'mark mark-sleep')));
    else if (tab.frozen) marks.append(h('span.mark-wrap', { title: 'Вкладка заморожена' }, icon('snow', 'mark mark-sleep')));
    if (marks.childNodes.length) el.append(marks);
    if (!tab.pinned) {
      el.append(h('button.tab-close', { title: 'Закрыть вкладку', onclick: (e) => { e.stopPropagation(); app.send({ cmd: 'closeTab', id: tab.id }); } }, icon('close')));
    }
    el.addEventListener('mouseenter', () => scheduleCard(app, tab, el));
    el.addEventListener('mouseleave', () => hideCard(app));
    el.addEventListener('mousedown', (e) => {
      hideCard(app);
      if (e.button === 0 && !e.target.closest('button')) app.send({ cmd: 'selectTab', id: tab.id });
      if (e.button === 1) e.preventDefault();
    });
    el.addEventListener('auxclick', (e) => {
      if (e.button === 1) app.send({ cmd: 'closeTab', id: tab.id });
    });
    el.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      app.local.tabMenuAt = { x: e.clientX, y: e.clientY };
      app.send({ cmd: 'tabMenu', id: tab.id });
    });
    el.addEventListener('dragstart', (e) => {
      app.local.dragTab = tab.id;
      e.dataTransfer.effectAllowed = 'move';
      e.dataTransfer.setData('text/plain', tab.url || '');
    });
    el.addEventListener('dragover', (e) => {
      if (app.local.dragTab !== undefined && app.local.dragTab !== tab.id) {
        e.preventDefault();
        el.classList.add('drop-target');
      }
    });
    el.addEventListener('dragleave', () => el.classList.remove('drop-target'));
    el.addEventListener('drop', (e) => {
      e.preventDefault();
      el.classList.remove('drop-target');
      const from = app.local.dragTab;
      app.local.dragTab = undefined;
      // The place is read at the drop: the row outlives moves of other tabs.
      const tabs = Array.isArray(app.state.tabs) ? app.state.tabs : [];
      const index = tabs.findIndex((t) => t && t.id === tab.id);
      if (from !== undefined && from !== tab.id && index >= 0) app.send({ cmd: 'moveTab', id: from, index });
    });
    el.addEventListener('dragend', () => { app.local.dragTab = undefined; });
    return el;
  }

  // Tabs too narrow for a title show their icon only.
  function markNarrow(box) {
    for (const el of box.querySelectorAll('.tab:not(.pinned)')) el.classList.toggle('narrow', el.offsetWidth < 76);
  }

  function groupChip(app, name, folded) {
    const chip = h('div.group-chip', {
      title: folded ? 'Развернуть группу' : 'Свернуть группу',
      class: folded ? 'collapsed' : '',
      style: { '--group': 'hsl(' + hueOf(name) + ' 70% 55%)' },
      onclick: () => app.send({ cmd: 'groupCollapse', name }),
    }, name);
    chip.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      U.menus.openGroupMenu(app, name, e.clientX, e.clientY);
    });
    return chip;
  }

  function drawStrip(app) {
    const s = app.state;
    hideCard(app);
    const box = app.els.tabs;
    const tabs = Array.isArray(s.tabs) ? s.tabs : [];
    const collapsed = new Set(Array.isArray(s.collapsedGroups) ? s.collapsedGroups : []);
    const rows = [];
    let lastGroup = '';
    tabs.forEach((tab) => {
      if (!tab || typeof tab !== 'object') return;
      if (tab.group && tab.group !== lastGroup && !tab.pinned) {
        const name = tab.group;
        const folded = collapsed.has(name);
        rows.push({ sig: JSON.stringify(['chip', name, folded]), make: () => groupChip(app, name, folded) });
      }
      lastGroup = tab.pinned ? '' : tab.group || '';
      if (tab.group && collapsed.has(tab.group) && !tab.active) return;
      rows.push({ sig: JSON.stringify(['tab', tab]), make: () => drawTab(app, tab) });
    });
    // Only what changed is drawn anew: a click on a tab's close button or a
    // window button survives a push that retitles another tab.
    U.dom.syncRows(box, rows);
    U.dom.syncRows(app.els.winbox, [{ sig: String(s.maximized === true), make: () => windowButtons(app) }]);
    markNarrow(box);
    // With many tabs the strip scrolls; keep the active one in sight.
    const active = box.querySelector('.tab.active');
    if (active && box.scrollWidth > box.clientWidth) {
      const left = active.offsetLeft - box.offsetLeft;
      if (left < box.scrollLeft) box.scrollLeft = left - 8;
      else if (left + active.offsetWidth > box.scrollLeft + box.clientWidth) box.scrollLeft = left + active.offsetWidth - box.clientWidth + 8;
    }
  }

  const kSecurityIcon = { ok: 'lock', http: 'info', warn: 'warn', off: 'shieldOff', idle: 'search' };

  function buildToolbar(app) {
    const bar = h('div.toolbar');
    const back = h('button.tb.back', { title: 'Назад (Alt+←)', onclick: () => app.send({ cmd: 'back' }) }, icon('back'));
    const fwd = h('button.tb.fwd', { title: 'Вперёд (Alt+→)', onclick: () => app.send({ cmd: 'forward' }) }, icon('forward'));
    const reload = h('button.tb.reload', { title: 'Обновить (F5)', onclick: () => app.send({ cmd: 'reload' }) }, icon('reload'));
    const home = h('button.tb.home', { title: 'Домашняя страница', onclick: () => app.send({ cmd: 'home' }) }, icon('home'));
    const sec = h('button.sec', { title: '' }, icon('lock'));
    sec.addEventListener('click', (e) => {
      e.stopPropagation();
      const r = sec.getBoundingClientRect();
      U.menus.openSiteInfo(app, r.left - 4, r.bottom + 8);
    });
    const input = h('input.address', { 'data-testid': 'address', spellcheck: 'false', autocomplete: 'off', placeholder: 'Введите адрес или поисковый запрос', 'aria-label': 'Адресная строка' });
    const zoom = h('button.zoom', { title: 'Сбросить масштаб', onclick: () => app.send({ cmd: 'zoom', delta: 0 }) });
    const star = h('button.star', { 'data-testid': 'star', title: 'Добавить в закладки (Ctrl+D)', onclick: () => app.send({ cmd: 'bookmark' }) }, icon('starOutline'));
    // The site's saved logins: shown only while the site has some.
    const pwkey = h('button.pwkey', { 'data-testid': 'pw-key', title: 'Пароли этого сайта', hidden: true,
      onclick: () => app.send({ cmd: 'panel', name: 'pwmenu' }) }, icon('key'));
    const field = h('div.omnibox', null, sec, input, zoom, pwkey, star);
    const shield = h('button.tb.shieldbtn', { title: 'Защита', onclick: () => app.send({ cmd: 'panel', name: 'shield' }) }, icon('shield'), h('span.badge.blocked-badge'));
    const dl = h('button.tb.dlbtn', { title: 'Загрузки (Ctrl+J)', onclick: () => app.send({ cmd: 'panel', name: 'downloads' }) }, icon('download'), h('span.badge.dl-badge'), h('span.dl-ring'));
    const menu = h('button.tb.menubtn', { 'data-testid': 'menu', title: 'Меню', onclick: () => app.send({ cmd: 'panel', name: 'menu' }) }, icon('menu'));
    bar.append(h('div.navgroup', null, back, fwd, reload, home), field, h('div.actions', null, shield, dl, menu));
    app.els.toolbar = bar;
    Object.assign(app.els, { back, fwd, reload, sec, input, star, pwkey, zoom, field, shield, dl, menu });
    U.omnibox.attach(app, input, field);
    return bar;
  }

  function drawToolbar(app) {
    const s = app.state;
    const e = app.els;
    e.back.disabled = s.canBack !== true;
    e.fwd.disabled = s.canForward !== true;
    showIcon(e.reload, s.loading ? 'stop' : 'reload');
    e.reload.title = s.loading ? 'Остановить' : 'Обновить (F5)';
    const security = s.security && typeof s.security === 'object' ? s.security : { level: 'idle', label: '' };
    const level = kSecurityIcon[security.level] ? security.level : 'idle';
    showIcon(e.sec, kSecurityIcon[level]);
    e.sec.className = 'sec sec-' + level;
    e.sec.title = (security.label || '') + (security.warning ? '\n' + security.warning : '');
    e.field.classList.toggle('private', s.incognito === true);
    app.els.toolbar.classList.toggle('loading', s.loading === true);
    const text = U.addressEdit.fieldText(app.local.edit, s);
    if (e.input.value !== text) e.input.value = text;
    const bookmarked = s.bookmarked === true;
    showIcon(e.star, bookmarked ? 'star' : 'starOutline');
    e.star.classList.toggle('on', bookmarked);
    e.star.title = bookmarked ? 'Удалить закладку (Ctrl+D)' : 'Добавить в закладки (Ctrl+D)';
    e.star.hidden = !s.url || s.url.startsWith('lumra://newtab');
    e.pwkey.hidden = !(Number(s.vaultSiteCount) > 0);
    e.pwkey.classList.toggle('on', s.panel === 'pwmenu');
    const zoom = typeof s.zoom === 'number' && Number.isFinite(s.zoom) ? s.zoom : 1;
    e.zoom.hidden = Math.abs(zoom - 1) < 0.001;
    e.zoom.textContent = Math.round(zoom * 100) + '%';
    const blocked = Number(app.local.blocked ?? s.blocked) || 0;
    const badge = e.shield.querySelector('.blocked-badge');
    badge.textContent = blocked > 999 ? '999+' : blocked ? String(blocked) : '';
    e.shield.classList.toggle('off', s.protectionOn === false);
    const active = Number(s.dlActive) || 0;
    e.dl.querySelector('.dl-badge').textContent = active ? String(active) : '';
    const downloads = Array.isArray(s.downloads) ? s.downloads : [];
    e.dl.hidden = downloads.length === 0 && s.panel !== 'downloads';
    let done = 0;
    let total = 0;
    for (const d of downloads) {
      if (d && d.state === 'progress' && d.total > 0) { done += d.bytes || 0; total += d.total; }
    }
    e.dl.style.setProperty('--dl', total ? String(Math.round((done / total) * 100)) : '0');
    e.dl.classList.toggle('running', total > 0);
  }

  function buildBookmarks(app) {
    const bar = h('div.bmbar', { 'data-testid': 'bookmarks-bar' });
    app.els.bmbar = bar;
    bar.addEventListener('contextmenu', (e) => e.preventDefault());
    return bar;
  }

  function bookmarkItem(app, b) {
    const el = h('button.bm', { title: (b.title ? b.title + '\n' : '') + b.url, draggable: 'true', 'data-testid': 'bookmark', dataset: { url: b.url } },
      favicon(b.url, ''), b.title ? h('span.bm-title', null, b.title) : null);
    el.addEventListener('click', () => app.send({ cmd: 'navigate', text: b.url }));
    el.addEventListener('auxclick', (e) => { if (e.button === 1) app.send({ cmd: 'newTab', url: b.url }); });
    el.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      U.menus.openBookmarkMenu(app, b, e.clientX, e.clientY);
    });
    el.addEventListener('dragstart', (e) => { app.local.dragBookmark = b.url; e.dataTransfer.setData('text/plain', b.url); });
    el.addEventListener('dragover', (e) => { if (app.local.dragBookmark && app.local.dragBookmark !== b.url) e.preventDefault(); });
    el.addEventListener('drop', (e) => {
      e.preventDefault();
      const from = app.local.dragBookmark;
      app.local.dragBookmark = undefined;
      if (from && from !== b.url) app.send({ cmd: 'reorderBookmark', from, to: b.url });
    });
    return el;
  }

  // A bookmark without a title: its icon and padding.
  const kMinBookmarkWidth = 24;

  function drawBookmarks(app) {
    const s = app.state;
    const bar = clear(app.els.bmbar);
    const list = (Array.isArray(s.bookmarks) ? s.bookmarks : []).filter((b) => b && typeof b.url === 'string');
    if (!list.length) {
      bar.append(h('span.bm-empty', null, 'Чтобы быстро открывать страницы, добавляйте их в закладки звёздочкой в адресной строке.'));
      return;
    }
    // Only as many items as the widest window could show are made: a list
    // of thousands would hold the page for seconds. The rest, and the made
    // ones that do not fit, go to the overflow menu.
    const room = Math.ceil(Math.max(bar.clientWidth, window.screen.width || 0) / kMinBookmarkWidth) + 1;
    const items = list.slice(0, room).map((b) => bookmarkItem(app, b));
    bar.append(...items);
    const more = h('button.bm.bm-more', { title: 'Другие закладки' }, icon('chevron'));
    bar.append(more);
    requestAnimationFrame(() => {
      const limit = bar.clientWidth - 40;
      let hidden = [];
      items.forEach((el, i) => {
        if (el.offsetLeft + el.offsetWidth > limit) { el.hidden = true; hidden.push(list[i]); }
      });
      hidden = hidden.concat(list.slice(items.length));
      // Bookmarks past the bar's share are reached through the menu too.
      more.hidden = hidden.length === 0 && !((Number(s.bookmarkCount) || 0) > list.length);
      more.onclick = (e) => {
        const r = more.getBoundingClientRect();
        U.menus.openBookmarkOverflow(app, hidden, r.left, r.bottom + 4);
        e.stopPropagation();
      };
    });
  }

  U.bars = { hideCard, markNarrow, buildStrip, drawStrip, buildToolbar, drawToolbar, buildBookmarks, drawBookmarks, tabTitle };
})(globalThis);
