// Side panels and small dialogs. The open panel's name comes from the view
// model ("panel"); the page asks for changes with {cmd:"panel", name}.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, put, icon, favicon, clear } = U.dom;
  const F = U.format;

  const kTitles = {
    history: 'История', bookmarks: 'Закладки', downloads: 'Загрузки', settings: 'Настройки', about: 'О LUMRA',
    recovered: 'Восстановление', menu: 'Меню', passwords: 'Пароли', pwmenu: 'Пароли', pwsave: 'Пароль', extensions: 'Скрипты',
    ai: 'LUMRA AI', tabs: 'Вкладки', tasks: 'Диспетчер задач', performance: 'Производительность', monitor: 'Монитор',
    profile: 'Профили', clean: 'Очистка данных', shield: 'Защита', adblock: 'Блокировка рекламы', vpn: 'Сеть',
    warp: 'WARP', music: 'Музыкальный прокси', import: 'Импорт', backup: 'Резервная копия', spaces: 'Пространства',
    sets: 'Наборы вкладок', groups: 'Группы', translate: 'Перевод', custom: 'Оформление', qr: 'QR-код',
  };

  function closePanel(app) {
    app.send({ cmd: 'panel', name: '' });
  }

  function shell(app, name, extraClass) {
    const root = h('section.panel.panel-' + name + (extraClass ? '.' + extraClass : ''), { role: 'dialog', 'aria-label': kTitles[name] || name, 'data-panel': name });
    const head = h('header.panel-head', null, h('h2', null, kTitles[name] || name),
      h('button.icon-btn.panel-close', { title: 'Закрыть', onclick: () => closePanel(app) }, icon('close')));
    const body = h('div.panel-body');
    root.append(head, body);
    return { root, head, body };
  }

  function searchField(placeholder, onInput) {
    const input = h('input.search', { type: 'search', placeholder, spellcheck: 'false' });
    input.addEventListener('input', () => onInput(input.value));
    return h('div.search-wrap', null, icon('search'), input);
  }

  function navRow(app, url, title, meta, extra, onOpen) {
    const row = h('div.row.link', { title: url }, favicon(url, ''),
      h('div.row-text', null, h('div.row-title', null, title || U.suggest.bareAddress(url)), h('div.row-sub', null, meta)),
      extra || null);
    row.addEventListener('click', (e) => {
      if (e.target.closest('button')) return;
      if (onOpen) onOpen();
      else app.send({ cmd: 'navigate', text: url });
    });
    row.addEventListener('auxclick', (e) => { if (e.button === 1) app.send({ cmd: 'newTab', url }); });
    return row;
  }

  function emptyNote(text) {
    return h('div.empty', null, text);
  }

  // The history and bookmarks panels show rows the core sends a page at a
  // time ("historyPage", "bookmarkPage"); it also runs their search. A
  // profile may hold hundreds of thousands of bookmarks: the page never
  // gets the whole list.
  const kPageRows = 100;
  const kMaxRows = 2000;
  // The page the core sent for the text now in the search field, or null
  // while the answer to the last keystroke is on its way.
  function pageFor(app, key, p) {
    const page = app.state[key];
    if (!page || typeof page !== 'object' || !Array.isArray(page.rows) || page.query !== p.query) return null;
    return page;
  }

  function askRows(app, list, p, rows) {
    p.asked = rows;
    app.send({ cmd: 'listView', list, query: p.query, rows });
  }

  // The next page, once per page: scrolling fires many times.
  function askMore(app, list, p, key) {
    const page = pageFor(app, key, p);
    if (!page || !page.more) return;
    const rows = Math.min(page.rows.length + kPageRows, kMaxRows);
    if (rows <= page.rows.length || p.asked >= rows) return;
    askRows(app, list, p, rows);
  }

  // A page that came in under the pointer was never seen: the next page
  // often lands while the pointer moves to "Показать ещё", pushing the
  // button down and a row into its place. For a moment after a page is
  // added its rows take no clicks.
  const kSettleMs = 400;

  function ignoreNewRows(p, e) {
    const row = e.target.closest('.row.link');
    if (!row || performance.now() - p.grewAt >= kSettleMs) return;
    if (Array.prototype.indexOf.call(p.list.querySelectorAll('.row.link'), row) < p.firstNew) return;
    e.stopPropagation();
    e.preventDefault();
  }

  // Called once the rows are drawn: a longer list for the same search is
  // a page added below the rows already shown.
  function rowsDrawn(p, page) {
    const count = p.list.querySelectorAll('.row.link').length;
    if (page.query === p.drawnQuery && count > p.shown) {
      p.grewAt = performance.now();
      p.firstNew = p.shown;
    }
    p.drawnQuery = page.query;
    p.shown = count;
  }

  function listShell(app, name, placeholder, key) {
    const p = shell(app, name);
    p.list = h('div.list', { 'data-testid': name + '-list' });
    p.query = '';
    p.asked = 0;
    p.shown = 0;
    p.grewAt = -Infinity;
    p.firstNew = 0;
    p.list.addEventListener('click', (e) => ignoreNewRows(p, e), true);
    p.list.addEventListener('auxclick', (e) => ignoreNewRows(p, e), true);
    p.list.addEventListener('scroll', () => {
      const l = p.list;
      if (l.scrollTop + l.clientHeight >= l.scrollHeight - 240) askMore(app, name, p, key);
    });
    p.body.append(searchField(placeholder, (q) => { p.query = q; askRows(app, name, p, 0); }), p.list);
    return p;
  }

  // What follows the rows: a button for the next page, or the note that
  // the search has to narrow the list.
  function listTail(app, list, p, key, page) {
    if (!page.more) return null;
    if (page.rows.length >= kMaxRows) return emptyNote('Показаны первые ' + page.rows.length + ' — уточните поиск.');
    return h('button.btn.list-more', { 'data-testid': list + '-more', onclick: () => askMore(app, list, p, key) }, 'Показать ещё');
  }

  // History: recently closed tabs, then the visits by day, newest first.
  const history = {
    build(app) {
      const p = listShell(app, 'history', 'Поиск в истории', 'historyPage');
      p.root.append(h('footer.panel-foot', null,
        h('button.btn.danger', { onclick: () => confirmThen(app, 'Очистить всю историю?', 'Очистить', () => app.send({ cmd: 'clear', what: 'history' })) }, 'Очистить историю')));
      return p;
    },
    draw(app, p) {
      const page = pageFor(app, 'historyPage', p);
      if (!page) return;
      const s = app.state;
      const list = clear(p.list);
      const q = p.query.trim();
      const closed = Array.isArray(s.closedTabs) ? s.closedTabs : [];
      if (!q && closed.length) {
        list.append(h('h3.group-title', null, 'Недавно закрытые'));
        for (const c of closed.slice(0, 6)) {
          list.append(navRow(app, c.url, c.title, U.suggest.bareAddress(c.url), null, () => app.send({ cmd: 'reopenTab', idx: c.idx })));
        }
      }
      // The rows come newest first; the day groups read the list oldest first.
      const entries = page.rows.filter((e) => e && typeof e.url === 'string').reverse();
      const groups = F.groupByDay(entries, new Date());
      for (const g of groups) {
        list.append(h('h3.group-title', null, g.label));
        for (const e of g.entries) list.append(navRow(app, e.url, e.title, F.hostOf(e.url) || e.url, h('span.row-time', null, F.timeLabel(e.ts))));
      }
      const tail = listTail(app, 'history', p, 'historyPage', page);
      if (tail) list.append(tail);
      if (!groups.length) list.append(emptyNote(q ? 'Ничего не найдено.' : 'История пуста.'));
      rowsDrawn(p, page);
    },
    keys: ['historyPage', 'closedTabs'],
  };

  const bookmarks = {
    build(app) {
      const p = listShell(app, 'bookmarks', 'Поиск в закладках', 'bookmarkPage');
      p.root.append(h('footer.panel-foot', null,
        h('button.btn', { onclick: () => app.send({ cmd: 'toggle', name: 'bookmarksBar' }) }, app.state.bookmarksBar ? 'Скрыть панель закладок' : 'Показать панель закладок')));
      return p;
    },
    draw(app, p) {
      const foot = p.root.querySelector('.panel-foot .btn');
      if (foot) foot.textContent = app.state.bookmarksBar ? 'Скрыть панель закладок' : 'Показать панель закладок';
      const page = pageFor(app, 'bookmarkPage', p);
      if (!page) return;
      const list = clear(p.list);
      const items = page.rows.filter((b) => b && typeof b.url === 'string');
      for (const b of items) {
        const tools = h('div.row-tools', null,
          h('button.icon-btn', { title: 'Изменить', onclick: () => editBookmark(app, b) }, icon('edit')),
          h('button.icon-btn', { title: 'Удалить', onclick: () => app.send({ cmd: 'delBookmark', url: b.url }) }, icon('trash')));
        list.append(navRow(app, b.url, b.title, U.suggest.bareAddress(b.url), tools));
      }
      const tail = listTail(app, 'bookmarks', p, 'bookmarkPage', page);
      if (tail) list.append(tail);
      if (!items.length) list.append(emptyNote(p.query.trim() ? 'Ничего не найдено.' : 'Закладок пока нет. Нажмите звёздочку в адресной строке, чтобы добавить страницу.'));
      rowsDrawn(p, page);
    },
    keys: ['bookmarkPage', 'bookmarksBar'],
  };

  // The engine may have no way to pause a download: the row says so
  // instead of offering a button that cannot work.
  const kNoPause = 'Пауза недоступна: движок не приостанавливает загрузку';

  function dlActions(app, d) {
    const act = (action, label, name) => h('button.icon-btn', { title: label, onclick: () => app.send({ cmd: 'download', id: d.id, action }) }, icon(name));
    switch (d.state) {
      case 'progress': return d.canPause === true ? [act('pause', 'Приостановить', 'pause'), act('cancel', 'Отменить', 'close')] : [act('cancel', 'Отменить', 'close')];
      case 'paused': return [act('resume', 'Продолжить', 'play'), act('cancel', 'Отменить', 'close')];
      case 'completed': return [act('folder', 'Показать в папке', 'folder'), act('clear', 'Убрать из списка', 'trash')];
      case 'blocked': return [h('button.btn.small', { onclick: () => app.send({ cmd: 'download', id: d.id, action: 'resume' }) }, 'Всё равно скачать'), act('clear', 'Убрать из списка', 'trash')];
      default: return [act('retry', 'Повторить', 'reload'), act('clear', 'Убрать из списка', 'trash')];
    }
  }

  const downloads = {
    build(app) {
      const p = shell(app, 'downloads');
      p.list = h('div.list');
      p.body.append(p.list);
      p.root.append(h('footer.panel-foot', null,
        h('button.btn', { onclick: () => app.send({ cmd: 'dlFolder' }) }, 'Открыть папку загрузок'),
        h('button.btn', { onclick: () => app.send({ cmd: 'download', id: 0, action: 'clear_done' }) }, 'Очистить завершённые')));
      return p;
    },
    draw(app, p) {
      const list = clear(p.list);
      const items = (Array.isArray(app.state.downloads) ? app.state.downloads : []).filter((d) => d && typeof d === 'object');
      for (let i = items.length - 1; i >= 0; i--) {
        const d = items[i];
        const fraction = F.downloadFraction(d);
        const name = h('div.row-title', null, d.name || F.hostOf(d.url) || 'Файл');
        const row = h('div.row.dl.dl-' + (d.state || 'unknown'), null, icon('file', 'dl-icon'),
          h('div.row-text', null, name, h('div.row-sub', null, F.downloadLine(d)),
            d.state === 'progress' && d.canPause !== true ? h('div.row-note', { 'data-testid': 'dl-no-pause' }, kNoPause) : null,
            d.state === 'progress' || d.state === 'paused'
              ? h('div.progress' + (fraction === null ? '.indeterminate' : ''), null, h('div.progress-bar', { style: { width: fraction === null ? '30%' : (fraction * 100).toFixed(1) + '%' } }))
              : null),
          h('div.row-tools.always', null, dlActions(app, d)));
        if (d.state === 'completed') {
          name.classList.add('clickable');
          name.addEventListener('click', () => app.send({ cmd: 'download', id: d.id, action: 'open' }));
        }
        list.append(row);
      }
      if (!items.length) list.append(emptyNote('Загрузок пока нет.'));
    },
    keys: ['downloads'],
  };

  const about = {
    build(app) {
      const p = shell(app, 'about');
      p.info = h('div.about');
      p.body.append(p.info);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const info = clear(p.info);
      const update = typeof s.updateText === 'string' ? s.updateText : '';
      put(info,
        h('div.logo-big', null, h('span', null, 'L')),
        h('div.brand', null, s.brand || 'LUMRA'),
        h('div.version', null, 'Версия ' + (s.appVersion || '')),
        update ? h('div.update-text', null, update) : null,
        s.updateNotes && s.updateReady ? h('pre.notes', null, s.updateNotes) : null,
        h('div.about-actions', null,
          s.updateReady
            ? h('button.btn.primary', { onclick: () => app.send({ cmd: 'openUpdate' }) }, 'Скачать обновление')
            : h('button.btn', { disabled: s.updateChecking === true, onclick: () => app.send({ cmd: 'checkUpdate' }) },
              s.updateChecking ? 'Проверяю…' : 'Проверить обновления')),
        h('dl.facts', null,
          h('dt', null, 'Профиль'), h('dd', null, s.profileName || s.profileId || ''),
          s.startupMs ? [h('dt', null, 'Запуск'), h('dd', null, s.startupMs + ' мс')] : null,
          h('dt', null, 'Движок'), h('dd', null, 'WebKitGTK')));
    },
    keys: ['updateText', 'updateChecking', 'updateReady', 'updateNotes', 'appVersion', 'startupMs', 'profileName'],
  };

  const recovered = {
    build(app) {
      const p = shell(app, 'recovered', 'bubble');
      p.root.dataset.testid = 'recovered';
      p.text = h('p.recover-text');
      p.body.append(icon('restoreTabs', 'recover-icon'), p.text, h('div.recover-actions', null,
        h('button.btn', { 'data-testid': 'recover-dismiss', onclick: () => app.send({ cmd: 'dismissRecovery' }) }, 'Не нужно'),
        h('button.btn.primary', { 'data-testid': 'recover-restore', onclick: () => app.send({ cmd: 'restoreSession' }) }, 'Восстановить')));
      return p;
    },
    draw(app, p) {
      const n = Number(app.state.recovery) || 0;
      p.text.textContent = 'Прошлый запуск завершился аварийно. ' + (n
        ? 'Можно восстановить ' + n + ' ' + F.plural(n, 'вкладку', 'вкладки', 'вкладок') + '.'
        : 'Можно восстановить последнюю сессию.');
    },
    keys: ['recovery'],
  };

  // The close confirmation: the window's close asked for it because more
  // than one tab or a running download would be lost.
  const close = {
    build(app) {
      const root = h('section.panel.confirm', { role: 'alertdialog', 'aria-label': 'Закрыть браузер', 'data-testid': 'close-dialog' });
      const body = h('div.confirm-body', null, icon('warn', 'confirm-icon'),
        h('p.confirm-text', null, 'Закрыть браузер? Все вкладки будут закрыты.'));
      const cancel = h('button.btn', { 'data-testid': 'close-cancel', onclick: () => app.send({ cmd: 'closePanel' }) }, 'Отмена');
      const quit = h('button.btn.primary.danger-fill', { 'data-testid': 'close-confirm', onclick: () => app.send({ cmd: 'quit' }) }, 'Закрыть');
      root.append(body, h('div.confirm-actions', null, cancel, quit));
      root.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') { e.stopPropagation(); app.send({ cmd: 'closePanel' }); }
      });
      requestAnimationFrame(() => quit.focus());
      return { root, body };
    },
    draw() {},
    keys: [],
  };

  function menuItem(app, label, iconName, cmd, hint, testid) {
    return h('button.mi', { 'data-testid': testid, onclick: () => { app.send(cmd); } }, icon(iconName), h('span', null, label), hint ? h('kbd', null, hint) : null);
  }

  const menu = {
    build(app) {
      const root = h('section.panel.panel-menu', { role: 'menu', 'data-panel': 'menu' });
      const p = { root, body: root };
      p.zoomLabel = h('span.zoom-val');
      // The recovery offer stays until it is answered: hidden by another
      // panel or a new tab, it is reached again from here.
      p.recover = menuItem(app, 'Восстановить вкладки', 'restoreTabs', { cmd: 'panel', name: 'recovered' }, null, 'menu-recover');
      root.append(
        p.recover,
        menuItem(app, 'Новая вкладка', 'plus', { cmd: 'newTab' }, 'Ctrl+T'),
        menuItem(app, 'Новая приватная вкладка', 'incognito', { cmd: 'newIncognito' }, 'Ctrl+Shift+N'),
        h('div.menu-sep'),
        menuItem(app, 'История', 'history', { cmd: 'panel', name: 'history' }, 'Ctrl+H', 'menu-history'),
        menuItem(app, 'Закладки', 'bookmarks', { cmd: 'panel', name: 'bookmarks' }, 'Ctrl+Shift+O'),
        menuItem(app, 'Загрузки', 'download', { cmd: 'panel', name: 'downloads' }, 'Ctrl+J'),
        menuItem(app, 'Пароли', 'key', { cmd: 'panel', name: 'passwords' }, null, 'menu-passwords'),
        menuItem(app, 'LUMRA AI', 'spark', { cmd: 'panel', name: 'ai' }, 'Alt+A', 'menu-ai'),
        menuItem(app, 'Пространства', 'tabs', { cmd: 'panel', name: 'spaces' }, null, 'menu-spaces'),
        menuItem(app, 'Наборы вкладок', 'bookmarks', { cmd: 'panel', name: 'sets' }, null, 'menu-sets'),
        menuItem(app, 'Поиск по вкладкам', 'search', { cmd: 'panel', name: 'tabs' }, 'Ctrl+Shift+A', 'menu-tabs'),
        menuItem(app, 'Группы вкладок', 'tabs', { cmd: 'panel', name: 'groups' }, null, 'menu-groups'),
        h('div.menu-sep'),
        h('div.mi.zoom-row', null, h('span', null, 'Масштаб'),
          h('button.icon-btn', { title: 'Уменьшить', onclick: () => app.send({ cmd: 'zoom', delta: -0.1 }) }, icon('zoomOut')),
          p.zoomLabel,
          h('button.icon-btn', { title: 'Увеличить', onclick: () => app.send({ cmd: 'zoom', delta: 0.1 }) }, icon('zoomIn')),
          h('button.icon-btn', { title: 'Во весь экран', onclick: () => app.send({ cmd: 'windowFull' }) }, icon('fullscreen'))),
        h('div.menu-sep'),
        menuItem(app, 'Найти на странице', 'search', { cmd: 'findInPage' }, 'Ctrl+F', 'menu-find'),
        menuItem(app, 'Сохранить страницу', 'download', { cmd: 'savePage' }, null, 'menu-save-page'),
        menuItem(app, 'Скриншот страницы', 'file', { cmd: 'screenshot' }, null, 'menu-screenshot'),
        menuItem(app, 'Режим чтения', 'bookmarks', { cmd: 'reader' }, null, 'menu-reader'),
        menuItem(app, 'Копировать ссылки страницы', 'code', { cmd: 'copyLinks' }, null, 'menu-copy-links'),
        menuItem(app, 'Копировать выделенное', 'edit', { cmd: 'copySelection' }, null, 'menu-copy-selection'),
        menuItem(app, 'QR-код страницы', 'globe', { cmd: 'qr' }, null, 'menu-qr'),
        menuItem(app, 'Перевести страницу', 'globe', { cmd: 'panel', name: 'translate' }, null, 'menu-translate'),
        h('div.menu-sep'),
        menuItem(app, 'Импорт из браузеров', 'download', { cmd: 'panel', name: 'import' }, null, 'menu-import'),
        menuItem(app, 'Резервная копия', 'file', { cmd: 'panel', name: 'backup' }, null, 'menu-backup'),
        menuItem(app, 'Сеть и VPN', 'globe', { cmd: 'panel', name: 'vpn' }, null, 'menu-vpn'),
        menuItem(app, 'Очистка данных', 'trash', { cmd: 'panel', name: 'clean' }, 'Ctrl+Shift+Del', 'menu-clean'),
        menuItem(app, 'Блокировка рекламы', 'shield', { cmd: 'panel', name: 'adblock' }, null, 'menu-adblock'),
        menuItem(app, 'Скрипты', 'file', { cmd: 'panel', name: 'extensions' }, null, 'menu-extensions'),
        menuItem(app, 'Профили', 'user', { cmd: 'panel', name: 'profile' }, null, 'menu-profiles'),
        menuItem(app, 'Оформление', 'palette', { cmd: 'panel', name: 'custom' }, null, 'menu-custom'),
        menuItem(app, 'Производительность', 'memory', { cmd: 'panel', name: 'performance' }, null, 'menu-performance'),
        menuItem(app, 'Диспетчер задач', 'memory', { cmd: 'panel', name: 'tasks' }, 'Shift+Esc', 'menu-tasks'),
        menuItem(app, 'Настройки', 'settings', { cmd: 'panel', name: 'settings' }, null, 'menu-settings'),
        menuItem(app, 'О LUMRA', 'about', { cmd: 'panel', name: 'about' }),
        h('div.menu-sep'),
        menuItem(app, 'Выход', 'exit', { cmd: 'quit' }));
      return p;
    },
    draw(app, p) {
      const z = typeof app.state.zoom === 'number' && Number.isFinite(app.state.zoom) ? app.state.zoom : 1;
      p.zoomLabel.textContent = Math.round(z * 100) + '%';
      const n = Number(app.state.recovery) || 0;
      p.recover.hidden = n === 0;
      p.recover.querySelector('span').textContent = 'Восстановить вкладки прошлого запуска (' + n + ')';
    },
    keys: ['zoom', 'recovery'],
  };

  // Panels of later versions still open as a titled panel, so a command that
  // opens them shows something rather than nothing.
  function placeholder(name) {
    return {
      build(app) {
        const p = shell(app, name);
        p.body.append(emptyNote('Этот раздел появится в одном из следующих обновлений.'));
        return p;
      },
      draw() {},
      keys: [],
    };
  }

  // The page address's QR code. The SVG comes from the core and is shown as
  // a picture, so nothing in it can run in the UI page.
  const qr = {
    build(app) {
      const p = shell(app, 'qr');
      p.image = h('img.qr-code', { alt: 'QR-код адреса', width: 240, height: 240, 'data-testid': 'qr-image' });
      p.url = h('div.qr-url');
      p.body.append(p.image, p.url);
      return p;
    },
    draw(app, p) {
      const svg = typeof app.state.qrSvg === 'string' ? app.state.qrSvg : '';
      if (svg) p.image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
      else p.image.removeAttribute('src');
      p.url.textContent = typeof app.state.qrUrl === 'string' ? app.state.qrUrl : '';
    },
    keys: ['qrSvg', 'qrUrl'],
  };

  // The active site's protection: a safety check, the per-site switches of
  // protection and the video site's ad filtering, and its permissions.
  const kPerms = [['notif', 'Уведомления'], ['geo', 'Местоположение'], ['cam', 'Камера'], ['mic', 'Микрофон']];
  const shield = {
    build(app) {
      const p = shell(app, 'shield');
      const sw = (label, testid, send) => {
        const button = h('button.switch', { role: 'switch', 'aria-label': label, 'data-testid': testid }, h('span.knob'));
        button.addEventListener('click', () => send(button.classList.contains('on')));
        const el = h('div.setting', { 'data-testid': testid + '-row' },
          h('div.setting-text', null, h('div.setting-label', null, label)), h('div.setting-input', null, button));
        return { el, button };
      };
      p.host = h('div.row-title', { 'data-testid': 'shield-host' });
      p.blocked = h('div.row-sub');
      p.protect = sw('Защита на этом сайте', 'shield-protect', () => app.send({ cmd: 'siteProtect' }));
      p.youtube = sw('Блокировать рекламу YouTube здесь', 'shield-youtube', () => app.send({ cmd: 'siteYoutube' }));
      p.perms = kPerms.map(([name, label]) => {
        const s = sw(label, 'shield-perm-' + name, (on) => app.send({ cmd: 'sitePerm', name, on: !on }));
        s.name = name;
        return s;
      });
      const check = h('button.btn', { 'data-testid': 'shield-check', onclick: () => app.send({ cmd: 'checkSite' }) }, 'Проверить сайт');
      const wipe = h('button.btn.danger', {
        'data-testid': 'shield-clear-site',
        onclick: () => confirmThen(app, 'Удалить cookies, хранилище и историю этого сайта?', 'Удалить', () => app.send({ cmd: 'clearSite' })),
      }, 'Удалить данные сайта');
      p.body.append(h('div.card', null, p.host, p.blocked, p.protect.el, p.youtube.el, h('div.setting.setting-action', null, check, wipe)),
        h('div.card', null, h('h4.card-title', null, 'Разрешения сайта'), ...p.perms.map((x) => x.el)));
      if (U.siteCommands) {
        // First, where a person looks: a script's commands are why one opens this panel for them.
        p.commands = U.siteCommands.build('div.card');
        p.body.insertBefore(p.commands.el, p.body.firstChild);
      }
      return p;
    },
    draw(app, p) {
      const sec = app.state.security && typeof app.state.security === 'object' ? app.state.security : {};
      const host = !sec.internal && typeof sec.host === 'string' ? sec.host : '';
      p.host.textContent = host || 'У этой страницы нет сайта';
      p.blocked.textContent = 'Заблокировано на сайте: ' + (Number(app.state.siteBlocked) || 0);
      const set = (x, on) => { x.button.classList.toggle('on', on); x.button.setAttribute('aria-checked', String(on)); };
      set(p.protect, sec.protected === true);
      set(p.youtube, sec.youtube === true);
      p.youtube.el.hidden = sec.youtubeHost !== true;
      const perms = sec.perms && typeof sec.perms === 'object' ? sec.perms : {};
      for (const x of p.perms) set(x, perms[x.name] === true);
      if (p.commands) U.siteCommands.draw(app, p.commands);
    },
    keys: ['security', 'siteBlocked', 'userscriptsSite'],
  };

  const kPanels = { history, bookmarks, downloads, about, recovered, menu, close, qr, shield };

  function panelFor(name) {
    if (name === 'settings') return U.settingsPanel;
    if (name === 'ai') return U.aiPanel;
    if (name === 'profile' && U.profilePanel) return U.profilePanel;
    if (name === 'extensions' && U.scriptsPanel) return U.scriptsPanel;
    if (name === 'import' && U.importPanel) return U.importPanel;
    if (name === 'backup' && U.backupPanel) return U.backupPanel;
    if (name === 'passwords' && U.passwordsPanel) return U.passwordsPanel;
    if (name === 'pwmenu' && U.passwordsPanel) return U.passwordsPanel.siteMenu;
    if (name === 'pwsave' && U.passwordsPanel) return U.passwordsPanel.saveOffer;
    if (name === 'vpn' && U.networkPanel) return U.networkPanel;
    if (name === 'music' && U.musicPanel) return U.musicPanel;
    if (name === 'warp' && U.warpPanel) return U.warpPanel;
    if ((name === 'clean' || name === 'adblock') && U[name + 'Panel']) return U[name + 'Panel'];
    if (name === 'tabs' && U.morePanels) return U.morePanels.tabs;
    if (name === 'groups' && U.morePanels) return U.morePanels.groups;
    if (name === 'translate' && U.morePanels) return U.morePanels.translate;
    if (name === 'custom' && U.morePanels) return U.morePanels.custom;
    if (U.tasksPanels && U.tasksPanels[name]) return U.tasksPanels[name];
    return kPanels[name] || U.splitSpaces.panels[name] || placeholder(name);
  }

  // Builds the panel when its name changes and redraws it when members it
  // shows changed (or on `force`).
  function sync(app, changed, force) {
    const name = typeof app.state.panel === 'string' && app.state.panel ? app.state.panel : '';
    const host = app.els.panelHost;
    const cur = app.local.panel;
    if (!name) {
      if (cur) {
        clear(host);
        app.local.panel = null;
      }
      return;
    }
    const def = panelFor(name);
    if (!cur || cur.name !== name) {
      clear(host);
      const p = def.build(app);
      app.local.panel = { name, def, p, sig: JSON.stringify((Array.isArray(def.keys) ? def.keys : []).map((k) => app.state[k])) };
      host.append(p.root);
      def.draw(app, p);
      return;
    }
    const keys = def.keys || [];
    if (keys === 'all') {
      def.draw(app, cur.p, changed);
      return;
    }
    // Lists arrive as new arrays with every push; redraw only on a real
    // change, and keep the list where the user scrolled it. A push that left
    // the panel's members alone is not compared at all (lists run large).
    if (!force && !changed.some((k) => keys.includes(k))) return;
    const sig = JSON.stringify(keys.map((k) => app.state[k]));
    if (!force && sig === cur.sig) return;
    cur.sig = sig;
    const list = cur.p.list;
    const top = list ? list.scrollTop : 0;
    def.draw(app, cur.p, changed);
    if (list) list.scrollTop = top;
  }

  function panelRect(app) {
    const cur = app.local.panel;
    return cur ? U.dom.layoutRect(cur.p.root) : null;
  }

  // A small modal dialog with a text field; reported like a menu.
  function dialog(app, title, fields, okLabel, onOk) {
    U.menus.close(app, 'dismiss');
    const box = app.els.dialog;
    clear(box);
    const inputs = fields.map((f) => h('input.text', { type: f.type || 'text', value: f.value || '', placeholder: f.placeholder || '',
      spellcheck: 'false', autocomplete: 'off', 'data-testid': f.testid }));
    const done = (ok) => {
      box.hidden = true;
      clear(box);
      app.local.dialog = false;
      app.reportOverlays();
      if (ok) onOk(inputs.map((i) => i.value));
    };
    const form = h('form.dialog-form', null, h('h3', null, title),
      fields.map((f, i) => h('label.field', null, h('span', null, f.label), inputs[i])),
      h('div.dialog-actions', null,
        h('button.btn', { type: 'button', onclick: () => done(false) }, 'Отмена'),
        h('button.btn.primary', { type: 'submit' }, okLabel)));
    form.addEventListener('submit', (e) => { e.preventDefault(); done(true); });
    form.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); done(false); } });
    box.append(form);
    box.hidden = false;
    app.local.dialog = true;
    // Over an open panel the dialog stays inside it: reporting it as an
    // overlay of its own would make the core close the panel.
    const panel = panelRect(app);
    app.local.dialogInPanel = !!panel;
    box.classList.toggle('in-panel', !!panel);
    if (panel) {
      form.style.width = Math.min(400, panel.w - 24) + 'px';
      box.style.left = panel.x + (panel.w - box.offsetWidth) / 2 + 'px';
      box.style.top = panel.y + 56 + 'px';
    } else {
      form.style.width = box.style.left = box.style.top = '';
    }
    app.reportOverlays();
    if (inputs[0]) { inputs[0].focus(); inputs[0].select(); }
  }

  function promptText(app, title, label, value, onOk) {
    dialog(app, title, [{ label, value }], 'Готово', (v) => onOk(v[0]));
  }

  function editBookmark(app, b) {
    dialog(app, 'Изменить закладку', [{ label: 'Название', value: b.title || '' }, { label: 'Адрес', value: b.url }], 'Сохранить',
      ([title, url]) => {
        const newUrl = url.trim();
        if (newUrl) app.send({ cmd: 'editBookmark', url: b.url, newUrl, title });
      });
  }

  function confirmThen(app, question, okLabel, run) {
    dialog(app, question, [], okLabel, run);
  }

  function dialogRect(app) {
    return app.local.dialog && !app.local.dialogInPanel ? U.dom.layoutRect(app.els.dialog) : null;
  }

  // The download notice strip along the bottom edge (download style
  // "bubble"): the download the core names in "downloadBubble".
  function syncBubble(app) {
    const box = app.els.bubble;
    const id = app.state.downloadBubble;
    const d = (Array.isArray(app.state.downloads) ? app.state.downloads : []).find((x) => x && x.id === id);
    document.body.classList.toggle('has-bubble', !!d && id !== null && id !== undefined);
    if (id === null || id === undefined || !d) {
      box.hidden = true;
      clear(box);
      return;
    }
    clear(box);
    const fraction = F.downloadFraction(d);
    put(box, icon('file', 'dl-icon'),
      h('div.bubble-text', null, h('div.row-title', null, d.name || F.hostOf(d.url) || 'Файл'), h('div.row-sub', null, F.downloadLine(d))),
      d.state === 'progress' && fraction !== null
        ? h('div.progress.bubble-progress', null, h('div.progress-bar', { style: { width: (fraction * 100).toFixed(1) + '%' } })) : null,
      h('div.row-tools.always', null, dlActions(app, d)),
      h('button.btn.small', { onclick: () => app.send({ cmd: 'panel', name: 'downloads' }) }, 'Все загрузки'),
      h('button.icon-btn', { title: 'Закрыть', onclick: () => app.send({ cmd: 'downloadBubbleClose' }) }, icon('close')));
    box.hidden = false;
  }

  U.panels = { sync, syncBubble, panelRect, dialogRect, dialog, promptText, editBookmark, confirmThen, shell, kTitles,
    searchField };
})(globalThis);
