// Address-bar suggestions, computed in the page from what the view model
// already holds: open tabs, bookmarks and the newest history. Pure: no DOM.
(function (exports) {
  'use strict';

  const kSchemes = ['lumra://', 'http://', 'https://', 'file://'];

  function lower(text) {
    return typeof text === 'string' ? text.toLowerCase() : '';
  }

  // Whether the core will treat the text as an address rather than a search
  // (a known scheme, or one word with a dot in it).
  function looksLikeAddress(text) {
    const t = typeof text === 'string' ? text.trim() : '';
    if (!t) return false;
    if (kSchemes.some((s) => t.startsWith(s))) return true;
    return !/\s/.test(t) && t.includes('.') && !t.startsWith('.') && !t.endsWith('.');
  }

  // The address without scheme and "www.", for matching and display.
  function bareAddress(url) {
    let u = typeof url === 'string' ? url : '';
    const m = /^[a-z][a-z0-9+.-]*:\/\//i.exec(u);
    if (m) u = u.slice(m[0].length);
    if (u.toLowerCase().startsWith('www.')) u = u.slice(4);
    if (u.endsWith('/') && u.indexOf('/') === u.length - 1) u = u.slice(0, -1);
    return u;
  }

  function isInternal(url) {
    return typeof url !== 'string' || url === '' || url.startsWith('lumra://newtab');
  }

  // Score of one candidate for the lower-cased query and its words; 0 when
  // some word is missing.
  function scoreOf(query, words, title, url) {
    const t = lower(title);
    const bare = lower(bareAddress(url));
    const all = t + ' ' + lower(url);
    for (const w of words) if (!all.includes(w)) return 0;
    if (bare.startsWith(query)) return 100 - Math.min(bare.length, 60) / 10;
    if (t.startsWith(query)) return 60;
    if (t.split(/[\s\-–—|:,.]+/).some((part) => part.startsWith(words[0]))) return 40;
    if (bare.includes(query)) return 30;
    return 20;
  }

  const kKindBonus = { tab: 8, bookmark: 10, history: 0 };
  const kKindRank = { tab: 0, bookmark: 1, history: 2 };

  // Rows for the text typed so far. The first row is always the typed text
  // itself (go to the address, or search for it); the rest come from the
  // lists, best first, one row per address, at most `limit` of them.
  function buildSuggestions(input, lists, limit) {
    const text = typeof input === 'string' ? input.trim() : '';
    if (!text) return [];
    const max = Number.isInteger(limit) && limit >= 0 ? limit : 7;
    const query = lower(text);
    const words = query.split(/\s+/).filter(Boolean);
    const first = looksLikeAddress(text)
      ? { kind: 'go', url: text, title: text }
      : { kind: 'search', url: text, title: text };
    const src = lists || {};
    const history = Array.isArray(src.history) ? src.history : [];
    // Often visited addresses rank higher, whichever list offers them.
    const visits = new Map();
    for (const h of history) if (h && typeof h.url === 'string') visits.set(h.url, (visits.get(h.url) || 0) + 1);
    const best = new Map();
    const consider = (kind, item, extra, tabId) => {
      if (!item || typeof item !== 'object' || isInternal(item.url)) return;
      const base = scoreOf(query, words, item.title, item.url);
      if (!base) return;
      const score = base + kKindBonus[kind] + Math.min(visits.get(item.url) || 0, 10) * 2 + extra;
      const old = best.get(item.url);
      if (old && (old.score > score || (old.score === score && kKindRank[old.kind] <= kKindRank[kind]))) return;
      const row = { kind, url: item.url, title: typeof item.title === 'string' && item.title ? item.title : bareAddress(item.url), score };
      if (tabId !== undefined) row.tabId = tabId;
      best.set(item.url, row);
    };
    for (const tab of Array.isArray(src.tabs) ? src.tabs : []) {
      if (tab && !tab.active) consider('tab', tab, 0, tab.id);
    }
    for (const b of Array.isArray(src.bookmarks) ? src.bookmarks : []) consider('bookmark', b, 0);
    // The history array is oldest first; walk it newest first so the newest
    // title of an address wins among equal scores.
    for (let i = history.length - 1; i >= 0; i--) {
      const h = history[i];
      if (!h || typeof h.url !== 'string' || best.has(h.url) && best.get(h.url).kind === 'history') continue;
      const recency = (i / Math.max(history.length, 1)) * 4;
      consider('history', h, recency);
    }
    const rows = [...best.values()].filter((r) => r.url !== text);
    rows.sort((a, b) => b.score - a.score || kKindRank[a.kind] - kKindRank[b.kind] || (a.url < b.url ? -1 : 1));
    return [first, ...rows.slice(0, max)];
  }

  // Index of the row after `index` moving by `delta` (arrow keys), with -1
  // standing for the typed text itself.
  function moveSelection(index, delta, count) {
    if (count <= 0) return -1;
    let next = index + delta;
    if (next < -1) next = count - 1;
    if (next >= count) next = -1;
    return next;
  }

  const api = { buildSuggestions, looksLikeAddress, bareAddress, moveSelection };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).suggest = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
