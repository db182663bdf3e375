// What the address field shows while pushes keep arriving. Pure: no DOM.
//
// Once the user starts on the field (focus, a key, a new tab asked for from
// the page) the field holds their text until Enter or Escape, a switch to
// another tab, or the focus leaving the field inside the page. Pushes only
// ever replace the text when no edit is running: keys that are still queued
// behind a push must land on the text the user saw, never on a fresh address.
(function (exports) {
  'use strict';
  const format = typeof module === 'object' && module.exports ? require('./format.js') : exports.LumraUi.format;

  function createEdit() {
    // text: null while the user is not editing.
    // tab: id of the tab the text is meant for.
    // known: while new tabs are on their way, the ids that existed before
    // them; pending: how many were asked for.
    return { text: null, tab: null, known: null, pending: 0 };
  }

  function tabList(tabs) {
    return Array.isArray(tabs) ? tabs.filter((t) => t && typeof t === 'object') : [];
  }

  function activeTabId(tabs) {
    const active = tabList(tabs).find((t) => t.active === true);
    return active && active.id !== undefined ? active.id : null;
  }

  function editing(edit) {
    return edit.text !== null;
  }

  // The field got the focus or a key: a running edit goes on as it is,
  // otherwise one starts from what the field shows, for the active tab.
  function begin(edit, text, tabs) {
    if (editing(edit)) return false;
    edit.text = typeof text === 'string' ? text : '';
    edit.tab = activeTabId(tabs);
    edit.known = null;
    edit.pending = 0;
    return true;
  }

  // The user asked the page for a new tab: an empty field for a tab that the
  // core has not pushed yet. Asked twice in a row, the field is for the
  // second tab, whichever push shows the first one.
  function beginNewTab(edit, tabs) {
    if (edit.known === null) {
      edit.known = tabList(tabs).map((t) => t.id);
      edit.pending = 0;
    }
    edit.pending++;
    edit.text = '';
    edit.tab = null;
  }

  // The user changed the text.
  function input(edit, text, tabs) {
    begin(edit, text, tabs);
    edit.text = typeof text === 'string' ? text : '';
  }

  // Enter, Escape, or the focus left the field inside the page.
  function end(edit) {
    edit.text = null;
    edit.tab = null;
    edit.known = null;
    edit.pending = 0;
  }

  // The text the field shows after a push of `state` (the merged view model).
  // An edit for new tabs adopts the active tab once all of them are there
  // and it is one of them; an edit ends when another tab becomes active.
  function fieldText(edit, state) {
    const s = state || {};
    if (editing(edit)) {
      const active = activeTabId(s.tabs);
      if (edit.known !== null) {
        const fresh = tabList(s.tabs).filter((t) => !edit.known.includes(t.id)).length;
        if (active !== null && !edit.known.includes(active) && fresh >= edit.pending) {
          edit.tab = active;
          edit.known = null;
          edit.pending = 0;
        }
        return edit.text;
      }
      if (edit.tab === active) return edit.text;
      end(edit);
    }
    return format.addressText(s.url);
  }

  const api = { createEdit, activeTabId, editing, begin, beginNewTab, input, end, fieldText };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).addressEdit = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
