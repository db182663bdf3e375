// The page's copy of the view model and the look it implies. Pure: no DOM.
(function (exports) {
  'use strict';

  // A fresh state; no prototype, so a member named like an Object method
  // (or "__proto__") is just data.
  function createState() {
    return Object.create(null);
  }

  // Shallow member-by-member merge: every top-level member present in the
  // update replaces the old value; absent members keep theirs. Arrays and
  // nested objects are taken whole, never merged. Returns the names that
  // changed value, so the page can skip work (lists are large).
  function mergeState(state, update) {
    const changed = [];
    if (!update || typeof update !== 'object' || Array.isArray(update)) return changed;
    for (const key of Object.keys(update)) {
      const value = update[key];
      if (state[key] !== value) changed.push(key);
      state[key] = value;
    }
    return changed;
  }

  // The body attribute and class for a ui_style value (exact, case-sensitive),
  // the same choice the program makes when it loads the page.
  function presetFor(uiStyle) {
    switch (uiStyle) {
      case 'chrome': return { preset: 'chrome', helium: false };
      case 'helium': return { preset: 'chrome', helium: true };
      case 'firefox': return { preset: 'firefox', helium: false };
      case 'apple': return { preset: 'apple', helium: false };
      default: return { preset: 'lumra', helium: false };
    }
  }

  // Bar heights by style, used until the view model brings the core's own.
  const kStyleBars = {
    chrome: [40, 46], helium: [34, 34], firefox: [44, 40], apple: [40, 48], lumra: [38, 54],
  };

  function styleName(preset, helium) {
    if (helium) return 'helium';
    return kStyleBars[preset] ? preset : 'lumra';
  }

  function finiteOr(value, fallback) {
    return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : fallback;
  }

  // Heights of tab strip, toolbar and bookmarks bar, in CSS pixels.
  function barMetrics(state, style) {
    const bars = kStyleBars[style] || kStyleBars.lumra;
    let tabbar = bars[0];
    let toolbar = bars[1];
    let bookmarks = 0;
    if (state.toolbarHidden === true) {
      toolbar = 0;
    } else {
      if (state.addressRow === true) toolbar = 88;
      if (state.bookmarksBar === true) bookmarks = style === 'firefox' ? 28 : 34;
    }
    tabbar = finiteOr(state.chromeTabbar, tabbar);
    toolbar = finiteOr(state.chromeToolbar, toolbar);
    bookmarks = finiteOr(state.chromeBookmarks, bookmarks);
    return { tabbar, toolbar, bookmarks, top: tabbar + toolbar + bookmarks };
  }

  // "light", "amoled" or "dark" (any other value).
  function themeMode(theme) {
    return theme === 'light' || theme === 'amoled' ? theme : 'dark';
  }

  function isHexColor(text) {
    return typeof text === 'string' && /^#[0-9a-fA-F]{6}$/.test(text);
  }

  const api = { createState, mergeState, presetFor, styleName, barMetrics, themeMode, isHexColor };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).merge = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
