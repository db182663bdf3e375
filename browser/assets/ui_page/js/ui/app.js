// The UI page: keeps the merged view model, draws the bars, panels and
// menus from it, and sends the UI commands. Entry points called by the core
// are defined at the end.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  const app = {
    state: U.merge.createState(),
    els: {},
    local: { blocked: null, menu: null, panel: null, dialog: false, lastStatus: '', sigs: {} },
    us: {},
  };

  app.send = function send(message) {
    try {
      window.ipc.postMessage(JSON.stringify(message));
    } catch (e) {
      // No channel (the page opened outside the program): nothing to tell.
    }
  };
  app.reporter = new U.overlay.RectReporter(app.send);

  // ---- look ---------------------------------------------------------------

  function applyLook() {
    const s = app.state;
    const body = document.body;
    let preset = body.getAttribute('data-ui-preset');
    let helium = body.classList.contains('helium');
    if (typeof s.uiStyle === 'string') ({ preset, helium } = U.merge.presetFor(s.uiStyle));
    else if (!['chrome', 'firefox', 'apple', 'lumra'].includes(preset)) preset = 'lumra';
    if (body.getAttribute('data-ui-preset') !== preset) body.setAttribute('data-ui-preset', preset);
    body.classList.toggle('helium', helium);
    const mode = U.merge.themeMode(s.theme);
    for (const m of ['light', 'dark', 'amoled']) body.classList.toggle('theme-' + m, m === mode);
    const m = U.merge.barMetrics(s, U.merge.styleName(preset, helium));
    // On the body, so they win over the per-look defaults of the style sheet.
    const root = body.style;
    root.setProperty('--tabbar', m.tabbar + 'px');
    root.setProperty('--toolbar', m.toolbar + 'px');
    root.setProperty('--bookmarks', m.bookmarks + 'px');
    root.setProperty('--top', (s.fullscreen === true && !app.local.fullbar ? 0 : m.top) + 'px');
    if (U.merge.isHexColor(s.accent)) root.setProperty('--user-accent', s.accent);
    if (U.merge.isHexColor(s.accent2)) root.setProperty('--user-accent2', s.accent2);
    if (typeof s.uiRadius === 'number') root.setProperty('--user-radius', Math.max(0, Math.min(18, s.uiRadius)) + 'px');
    body.dataset.font = typeof s.uiFont === 'string' ? s.uiFont : 'segoe';
    body.dataset.tabShape = typeof s.tabShape === 'string' ? s.tabShape : 'rounded';
    body.classList.toggle('no-toolbar', m.toolbar === 0);
    body.classList.toggle('address-row', s.addressRow === true && m.toolbar > 0);
    body.classList.toggle('with-bookmarks', m.bookmarks > 0);
    body.classList.toggle('panel-left', s.panelLeft === true);
    body.classList.toggle('maximized', s.maximized === true);
    body.classList.toggle('fullscreen', s.fullscreen === true);
    body.classList.toggle('fullbar', app.local.fullbar === true);
    body.classList.toggle('incognito', s.incognito === true);
    body.classList.toggle('no-anim', s.anim === false);
  }

  // ---- drawing ------------------------------------------------------------

  const kStripKeys = ['tabs', 'collapsedGroups', 'maximized'];
  const kBookmarkKeys = ['bookmarks', 'bookmarkCount', 'bookmarksBar', 'chromeBookmarks'];

  app.drawToolbar = () => U.bars.drawToolbar(app);

  // Every push brings new arrays; redraw a part only when what it shows
  // differs, so hover, scrolling and a drag in progress survive the pushes.
  // A push that left its members alone costs no comparison: after a large
  // import the lists run to megabytes.
  function differs(part, keys, changed) {
    if (part in app.local.sigs && !changed.some((k) => keys.includes(k))) return false;
    const sig = JSON.stringify(keys.map((k) => app.state[k]));
    if (app.local.sigs[part] === sig) return false;
    app.local.sigs[part] = sig;
    return true;
  }

  function draw(changed, all) {
    applyLook();
    if (differs('strip', kStripKeys, changed) || all) U.bars.drawStrip(app);
    U.bars.drawToolbar(app);
    if (differs('bookmarks', kBookmarkKeys.concat(['uiStyle', 'theme']), changed) || all) U.bars.drawBookmarks(app);
    U.panels.sync(app, changed, all);
    U.pageDialog.sync(app);
    if (differs('bubble', ['downloadBubble', 'downloads'], changed) || all) U.panels.syncBubble(app);
    U.splitSpaces.syncDivider(app);
    const any = (keys) => all || changed.some((k) => keys.includes(k));
    if (any(['tabMenu', 'tabs'])) U.menus.syncTabMenu(app);
    if (any(['bookmarkMatches']) && app.refreshSuggestions) app.refreshSuggestions();
    if (any(['status'])) showToast(app.state.status);
    app.reportOverlays();
    // Once more after the bookmarks bar has measured what fits.
    requestAnimationFrame(() => app.reportOverlays());
  }

  function showToast(text) {
    const box = app.els.toast;
    if (typeof text !== 'string' || !text || text === app.local.lastStatus) {
      if (!text) app.local.lastStatus = '';
      return;
    }
    app.local.lastStatus = text;
    clear(box).append(h('span', null, text));
    box.hidden = false;
    box.classList.remove('leaving');
    clearTimeout(showToast.timer);
    showToast.timer = setTimeout(() => {
      box.classList.add('leaving');
      showToast.timer = setTimeout(() => { box.hidden = true; app.reportOverlays(); }, 220);
    }, 4200);
    app.reportOverlays();
  }

  // Tells the core which parts of the window the page's overlays cover.
  app.reportOverlays = function reportOverlays() {
    const r = app.reporter;
    r.report('suggest', app.suggestionRect ? app.suggestionRect() : null);
    const panel = U.panels.panelRect(app);
    placeToast(panel);
    // While the tab menu is open the hover card's rectangle carries the
    // menu's: the core shows the page around it instead of covering it all.
    r.report('tabCard', U.menus.tabMenuRect(app) || U.dom.layoutRect(app.els.card));
    r.report('panelRect', panel);
    // One rectangle for the other overlays: a menu, a dialog, or a notice
    // when nothing else is open (reporting one closes the panel, the tab
    // menu and the suggestions in the core).
    let other = U.menus.menuRect(app) || U.pageDialog.rect(app) || U.panels.dialogRect(app);
    let notice = false;
    if (!other && !panel && !app.local.menu && !(app.suggestionRect && app.suggestionRect()) && !app.els.toast.hidden) {
      other = U.dom.layoutRect(app.els.toast);
      notice = true;
    }
    r.report('domOverlay', other, notice);
  };

  // Over a side panel the notice sits inside it: the core shows only the
  // bars and the panel then. A small dialog has no room for it (the notice
  // would cover its text and buttons), so there it stays in its place.
  // It keeps clear of the panel's own buttons along its foot.
  function placeToast(panel) {
    const box = app.els.toast;
    const inside = panel && panel.h >= 320 && panel.w > 200;
    box.classList.toggle('in-panel', !!inside);
    box.style.maxWidth = inside ? panel.w - 32 + 'px' : '';
    box.style.bottom = inside ? window.innerHeight - (panel.y + panel.h - footHeight()) + 16 + 'px' : '';
    if (inside && !box.hidden) box.style.left = panel.x + (panel.w - box.offsetWidth) / 2 + 'px';
    else box.style.left = '';
  }

  function footHeight() {
    const foot = app.local.panel && app.local.panel.p.root.querySelector('.panel-foot');
    return foot && !foot.hidden ? foot.offsetHeight : 0;
  }

  // ---- building -----------------------------------------------------------

  function build() {
    const chrome = h('div.chrome', { id: 'chrome' });
    chrome.append(U.bars.buildStrip(app), U.bars.buildToolbar(app), U.bars.buildBookmarks(app));
    const edges = ['top', 'left', 'right', 'top_left', 'top_right'].map((edge) => {
      const el = h('div.resize.resize-' + edge.replace('_', '-'));
      el.addEventListener('mousedown', (e) => {
        if (e.button === 0 && !app.state.maximized && !app.state.fullscreen) {
          e.preventDefault();
          app.send({ cmd: 'windowResize', edge });
        }
      });
      return el;
    });
    app.els.panelHost = h('div.panel-host');
    app.els.menu = h('div.menu', { role: 'menu' });
    app.els.menu.hidden = true;
    app.els.dialog = h('div.dialog-layer');
    app.els.dialog.hidden = true;
    app.els.pageDialog = h('div.dialog-layer.page-dialog-layer');
    app.els.pageDialog.hidden = true;
    app.els.bubble = h('div.dl-bubble', { role: 'status' });
    app.els.bubble.hidden = true;
    app.els.card = h('div.tab-card', { role: 'tooltip' });
    app.els.card.hidden = true;
    app.els.toast = h('div.toast', { role: 'status' });
    app.els.toast.hidden = true;
    app.els.divider = U.splitSpaces.buildDivider(app);
    const reveal = h('div.fullbar-sensor');
    reveal.addEventListener('mouseenter', () => setFullbar(true));
    chrome.addEventListener('mouseleave', () => { if (app.local.fullbar) setFullbar(false); });
    document.body.append(chrome, reveal, app.els.divider, app.els.panelHost, app.els.suggestions, app.els.bubble, app.els.menu, app.els.dialog, app.els.pageDialog, app.els.card, app.els.toast, ...edges);
  }

  function setFullbar(open) {
    if (!app.state.fullscreen && open) return;
    app.local.fullbar = open;
    app.send({ cmd: 'fullbar', open });
    applyLook();
  }

  // ---- input --------------------------------------------------------------

  function comboOf(e) {
    let key = e.key.toLowerCase();
    if (/^Key[A-Z]$/.test(e.code)) key = e.code.slice(3).toLowerCase();
    else if (/^Digit[0-9]$/.test(e.code)) key = e.code.slice(5);
    else if (e.code === 'Minus' || e.code === 'NumpadSubtract') key = '-';
    else if (e.code === 'Equal' || e.code === 'NumpadAdd') key = '+';
    // Shift+Tab comes as the left-tab key, which the engine cannot name.
    else if (e.key === 'Unidentified' && e.code) key = e.code.toLowerCase();
    return (e.ctrlKey || e.metaKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.shiftKey ? 'shift+' : '') + key;
  }

  // What a combination does is the core's one table, the same for keys
  // pressed in a page; the page only does its own part first where the
  // key moves the focus into the address field.
  const kLocalKeys = {
    'ctrl+t': () => app.openNewTab({ cmd: 'newTab' }),
    'ctrl+shift+n': () => app.openNewTab({ cmd: 'newIncognito' }),
    'ctrl+l': () => window.focusBar(),
    'alt+d': () => window.focusBar(),
  };

  function shortcut(combo) {
    const local = kLocalKeys[combo];
    if (local) local();
    else app.send({ cmd: 'key', combo });
  }

  function onKey(e) {
    if (e.key === 'Escape' && !e.shiftKey) {
      if (app.local.menu) { U.menus.close(app, 'dismiss'); e.preventDefault(); return; }
      if (app.local.panel && document.activeElement !== app.els.input) { app.send({ cmd: 'panel', name: '' }); e.preventDefault(); }
      return;
    }
    if (app.local.menu && ['Tab', 'ArrowLeft', 'ArrowRight'].includes(e.key)) {
      U.menus.close(app, 'dismiss');
      e.preventDefault();
      return;
    }
    if (app.local.menu && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      const items = [...app.els.menu.querySelectorAll('.menu-item:not([disabled])')];
      const i = items.indexOf(document.activeElement);
      const next = items[(i + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length];
      if (next) next.focus();
      e.preventDefault();
      return;
    }
    const inField = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement || e.target instanceof HTMLSelectElement;
    if (['Control', 'Alt', 'Shift', 'Meta', 'AltGraph'].includes(e.key)) return;
    const combo = comboOf(e);
    // Editing keys stay with text fields.
    if (inField && /^(ctrl\+[acvxzy]|ctrl\+shift\+z|alt\+arrow(left|right))$/.test(combo)) return;
    // Only the combinations of the core's table are the browser's: every
    // other key (a capital F, Ctrl+Backspace, Alt+Enter) is the field's.
    const table = Array.isArray(app.state.keys) ? app.state.keys : [];
    if (!kLocalKeys[combo] && !table.includes(combo)) return;
    shortcut(combo);
    e.preventDefault();
    e.stopPropagation();
  }

  function onPointerDown(e) {
    if (app.local.menu && !app.els.menu.contains(e.target)) U.menus.close(app, 'dismiss');
  }

  // ---- entry points of the core ---------------------------------------------

  window.render = function render(update) {
    const first = !app.local.rendered;
    const changed = U.merge.mergeState(app.state, update);
    app.local.rendered = true;
    draw(changed, first);
    if (first) requestAnimationFrame(() => document.body.classList.add('drawn'));
  };
  // For diagnostics and tests: the merged view model as drawn.
  window.__lumraState = () => app.state;

  window.focusBar = function focusBar() {
    const input = app.els.input;
    if (!input) return;
    input.focus();
    input.select();
  };
  window.setBlocked = function setBlocked(count) {
    app.local.blocked = Number(count) || 0;
    U.bars.drawToolbar(app);
  };
  window.__lumraCtxOpen = function ctxOpen(menu) {
    U.menus.close(app, 'core');
    U.menus.openContextMenu(app, menu);
  };
  window.__lumraHideCtxMenu = function hideCtxMenu() {
    if (app.local.menu && app.local.menu.kind === 'ctx') U.menus.close(app, 'core');
    app.reporter.forget('domOverlay');
  };
  window.__lumraHideSug = function hideSug() {
    if (app.hideSuggestions) app.hideSuggestions();
  };
  window.__lumraHideBmMenu = function hideBmMenu() {
    if (app.local.menu && app.local.menu.kind === 'bm') U.menus.close(app, 'core');
    app.reporter.forget('domOverlay');
  };
  window.__lumraPlow = function plow() {};

  window.usInstalled = function usInstalled(list) { U.scriptsPanel.installed(app, list); };
  window.usCatalog = function usCatalog(page) { U.scriptsPanel.catalog(app, page); };
  window.usInstallPrompt = function usInstallPrompt(preview) { U.scriptsPanel.prompt(app, preview); };
  window.usInstallError = function usInstallError(text) { U.scriptsPanel.installError(app, text); };
  window.usInstallDone = function usInstallDone(result) { U.scriptsPanel.installDone(app, result); };
  window.usDownloadDone = function usDownloadDone(result) { U.scriptsPanel.downloadDone(app, result); };
  window.usCatalogRefresh = function usCatalogRefresh(result) { U.scriptsPanel.catalogRefresh(app, result); };
  window.__lumraUserscripts = () => app.us;

  U.app = app;

  function start() {
    build();
    applyLook();
    U.bars.drawStrip(app);
    U.bars.drawToolbar(app);
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPointerDown, true);
    document.addEventListener('contextmenu', (e) => { if (!(e.target instanceof HTMLInputElement)) e.preventDefault(); });
    window.addEventListener('resize', () => {
      U.bars.markNarrow(app.els.tabs);
      U.splitSpaces.syncDivider(app);
      if (app.local.menu && app.local.menu.kind === 'ctx') U.menus.close(app, 'dismiss');
      requestAnimationFrame(() => app.reportOverlays());
    });
    app.send({ cmd: 'ready' });
  }

  // The scripts stand at the end of the body, so the body is there already.
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start);
})(globalThis);
