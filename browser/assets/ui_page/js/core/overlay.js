// Where the page's overlays lie and what it tells the core about them, so
// the core keeps those parts of the window visible over the web pages.
// Pure: rectangles in, messages out.
(function (exports) {
  'use strict';

  function finite(v) {
    return typeof v === 'number' && Number.isFinite(v);
  }

  // A rectangle {x, y, w, h} from anything with left/top/width/height or
  // x/y/w/h; null when it is missing, not finite or empty.
  function toRect(r) {
    if (!r || typeof r !== 'object') return null;
    const x = finite(r.x) ? r.x : r.left;
    const y = finite(r.y) ? r.y : r.top;
    const w = finite(r.w) ? r.w : r.width;
    const h = finite(r.h) ? r.h : r.height;
    if (![x, y, w, h].every(finite) || w <= 0 || h <= 0) return null;
    return { x, y, w, h };
  }

  // Whole pixels covering the rectangle (outward), so no fraction of the
  // overlay is clipped away.
  function roundOut(r) {
    const x = Math.floor(r.x);
    const y = Math.floor(r.y);
    return { x, y, w: Math.ceil(r.x + r.w) - x, h: Math.ceil(r.y + r.h) - y };
  }

  // Top-left corner of a menu of size w x h opened at (x, y) in a view of
  // vw x vh: it keeps `margin` pixels from the edges and opens to the left
  // or upwards when it would overflow.
  function placeMenu(x, y, w, h, vw, vh, margin) {
    const m = finite(margin) ? margin : 6;
    let left = finite(x) ? x : m;
    let top = finite(y) ? y : m;
    if (left + w > vw - m) left = left - w;
    if (top + h > vh - m) top = top - h;
    left = Math.max(m, Math.min(left, vw - m - w));
    top = Math.max(m, Math.min(top, vh - m - h));
    return { x: Math.max(0, left), y: Math.max(0, top) };
  }

  // The commands that report a rectangle: "suggest", "panelRect" and
  // "tabCard" carry open and x, y, w, h; "domOverlay" carries rect as an
  // array, or null when the overlay closed, and notice: true when it is
  // only a notice (which leaves the keyboard where it is). Each is the
  // overlay's own box and nothing round it: the core shows the UI view over
  // the page only there, and where the UI view paints nothing (a shadow's
  // margin) the page is not drawn either, which shows as black.
  function rectCommand(cmd, rect, notice) {
    const r = toRect(rect);
    if (cmd === 'domOverlay') {
      if (!r) return { cmd, rect: null };
      const e = roundOut(r);
      return notice ? { cmd, rect: [e.x, e.y, e.w, e.h], notice: true } : { cmd, rect: [e.x, e.y, e.w, e.h] };
    }
    if (!r) return { cmd, open: false };
    const o = roundOut(r);
    return { cmd, open: true, x: o.x, y: o.y, w: o.w, h: o.h };
  }

  // Remembers the last message of each command so an unchanged rectangle is
  // not sent again on every redraw (each one costs the core a relayout).
  class RectReporter {
    constructor(send) {
      this.send = send;
      this.last = new Map();
    }

    report(cmd, rect, notice) {
      const msg = rectCommand(cmd, rect, notice);
      const key = JSON.stringify(msg);
      const previous = this.last.get(cmd);
      // A closed overlay that was never reported open needs no message.
      if (previous === undefined && (msg.open === false || (cmd === 'domOverlay' && msg.rect === null))) {
        this.last.set(cmd, key);
        return null;
      }
      if (previous === key) return null;
      this.last.set(cmd, key);
      this.send(msg);
      return msg;
    }

    // After the core closed overlays by itself (hide functions), the next
    // report must go out even when it matches the last one sent.
    forget(cmd) {
      this.last.delete(cmd);
    }
  }

  const api = { toRect, roundOut, placeMenu, rectCommand, RectReporter };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).overlay = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
