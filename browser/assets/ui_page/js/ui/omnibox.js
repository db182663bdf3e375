// The address field and its suggestion list.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, favicon, clear } = U.dom;

  const kKindIcon = { search: 'search', go: 'globe', tab: 'restoreTabs', bookmark: 'star', history: 'history' };

  function rowLabel(row) {
    switch (row.kind) {
      case 'search': return 'Искать «' + row.title + '»';
      case 'go': return row.title;
      default: return row.title;
    }
  }

  function rowHint(row) {
    switch (row.kind) {
      case 'search': return 'Поиск';
      case 'go': return 'Перейти';
      case 'tab': return 'Перейти на вкладку';
      default: return U.suggest.bareAddress(row.url);
    }
  }

  function attach(app, input, field) {
    const local = app.local;
    local.sug = { rows: [], index: -1, typed: '', asked: '' };
    local.edit = U.addressEdit.createEdit();
    local.keys = 0;
    const list = h('div.suggestions', { role: 'listbox' });
    list.hidden = true;
    list.addEventListener('mousedown', (e) => e.preventDefault());
    app.els.suggestions = list;

    function hide() {
      // The program stops looking the text up.
      if (local.sug.asked) app.send({ cmd: 'listView', list: 'address', query: '' });
      local.sug.asked = '';
      local.sug.rows = [];
      local.sug.index = -1;
      list.hidden = true;
      clear(list);
      app.reportOverlays();
    }

    function open(rowIndex) {
      const row = local.sug.rows[rowIndex];
      const typed = local.sug.typed.trim();
      U.addressEdit.end(local.edit);
      if (!row) {
        if (typed) app.send({ cmd: 'navigate', text: typed });
      } else if (row.kind === 'tab' && row.tabId !== undefined) {
        app.send({ cmd: 'selectTab', id: row.tabId });
      } else {
        app.send({ cmd: 'navigate', text: row.url });
      }
      hide();
      input.blur();
    }

    function draw() {
      clear(list);
      const rows = local.sug.rows;
      if (!rows.length) {
        list.hidden = true;
        app.reportOverlays();
        return;
      }
      rows.forEach((row, i) => {
        const lead = row.kind === 'bookmark' || row.kind === 'history' || row.kind === 'tab'
          ? favicon(row.url, '') : icon(kKindIcon[row.kind] || 'globe', 'fav');
        const el = h('div.sug', { role: 'option', class: i === local.sug.index ? 'sel' : '' },
          lead, h('span.sug-title', null, rowLabel(row)),
          h('span.sug-hint', null, rowHint(row)),
          row.kind === 'bookmark' ? icon('star', 'sug-kind') : row.kind === 'tab' ? icon('restoreTabs', 'sug-kind') : null);
        el.addEventListener('click', () => open(i));
        el.addEventListener('mousemove', () => {
          if (local.sug.index !== i) { local.sug.index = i; draw(); }
        });
        list.append(el);
      });
      const r = field.getBoundingClientRect();
      list.style.left = r.left + 'px';
      list.style.top = r.bottom + 4 + 'px';
      list.style.width = r.width + 'px';
      list.hidden = false;
      app.reportOverlays();
    }

    // The page holds only the bar's share of the bookmarks: for the rest
    // the program looks the typed text up ("bookmarkMatches"), and the rows
    // are made again when its answer comes.
    function candidates() {
      const s = app.state;
      const marks = Array.isArray(s.bookmarks) ? s.bookmarks : [];
      const text = input.value;
      if ((Number(s.bookmarkCount) || 0) > marks.length && local.sug.asked !== text) {
        local.sug.asked = text;
        app.send({ cmd: 'listView', list: 'address', query: text });
      }
      const found = s.bookmarkMatches;
      const more = found && found.query === text && Array.isArray(found.rows) ? found.rows : [];
      return { tabs: s.tabs, bookmarks: more.length ? marks.concat(more) : marks, history: s.history };
    }

    function update() {
      local.sug.typed = input.value;
      local.sug.rows = U.suggest.buildSuggestions(input.value, candidates(), 7);
      local.sug.index = local.sug.rows.length ? 0 : -1;
      draw();
    }

    app.refreshSuggestions = () => {
      if (list.hidden || local.sug.typed !== input.value) return;
      const index = local.sug.index;
      local.sug.rows = U.suggest.buildSuggestions(input.value, candidates(), 7);
      local.sug.index = Math.min(index, local.sug.rows.length - 1);
      draw();
    };

    input.addEventListener('focus', () => {
      field.classList.add('focus');
      // The focus also comes back when the window gets it again: then the
      // user's text stays as it was, unselected, or the next key would
      // replace it. A fresh focus selects the address once the click that
      // gave it is over, unless a key came first.
      if (!U.addressEdit.begin(local.edit, input.value, app.state.tabs)) return;
      const keys = local.keys;
      input.select();
      requestAnimationFrame(() => {
        if (local.keys === keys && document.activeElement === input) input.select();
      });
    });
    input.addEventListener('blur', () => {
      field.classList.remove('focus');
      hide();
      // Only a move inside the page ends the edit; when another view took
      // the window's focus the field keeps the user's text for their return.
      if (document.activeElement !== input) {
        U.addressEdit.end(local.edit);
        app.drawToolbar();
      }
    });
    input.addEventListener('input', () => {
      local.keys++;
      U.addressEdit.input(local.edit, input.value, app.state.tabs);
      update();
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        if (e.altKey && input.value.trim()) {
          app.send({ cmd: 'newTab', url: input.value.trim() });
          U.addressEdit.end(local.edit);
          hide();
          input.blur();
          return;
        }
        open(local.sug.index);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        if (local.sug.rows.length) {
          hide();
        } else {
          U.addressEdit.end(local.edit);
          input.value = U.addressEdit.fieldText(local.edit, app.state);
          input.blur();
          app.send({ cmd: 'focusPage' });
        }
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        if (!local.sug.rows.length) return;
        e.preventDefault();
        local.sug.index = U.suggest.moveSelection(local.sug.index, e.key === 'ArrowDown' ? 1 : -1, local.sug.rows.length);
        draw();
      }
    });

    app.hideSuggestions = () => {
      hide();
      app.reporter.forget('suggest');
    };
    app.suggestionRect = () => (list.hidden ? null : U.dom.layoutRect(list));

    // A new tab asked for from the page opens with an empty, focused field;
    // what the user types there belongs to that tab even when keys come
    // before the push that shows it.
    app.openNewTab = (message) => {
      hide();
      U.addressEdit.beginNewTab(local.edit, app.state.tabs);
      input.value = '';
      input.focus();
      app.send(message);
    };
  }

  U.omnibox = { attach };
})(globalThis);
