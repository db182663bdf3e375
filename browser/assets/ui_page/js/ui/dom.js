// Small DOM helpers. Every text goes in through textContent or an
// attribute, never as markup: titles, addresses and names come from web
// pages and files, and this page holds the privileged command channel.
(function (exports) {
  'use strict';
  const NS = 'http://www.w3.org/2000/svg';

  // h('div.tab.active', {title: t, onclick: f}, child, 'text', [more])
  function h(spec, attrs, ...children) {
    const [tag, ...classes] = spec.split('.');
    const el = document.createElement(tag || 'div');
    if (classes.length) el.className = classes.join(' ');
    applyAttrs(el, attrs);
    append(el, children);
    return el;
  }

  function applyAttrs(el, attrs) {
    if (!attrs) return;
    for (const [k, v] of Object.entries(attrs)) {
      if (v === undefined || v === null || v === false) continue;
      if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
      else if (k === 'class') el.className += (el.className ? ' ' : '') + v;
      else if (k === 'style' && typeof v === 'object') {
        for (const [prop, val] of Object.entries(v)) {
          if (prop.startsWith('--')) el.style.setProperty(prop, val);
          else el.style[prop] = val;
        }
      }
      else if (k === 'dataset') Object.assign(el.dataset, v);
      else if (k === 'value' || k === 'checked' || k === 'disabled') el[k] = v;
      else el.setAttribute(k, v === true ? '' : String(v));
    }
  }

  function append(el, children) {
    for (const c of children) {
      if (c === null || c === undefined || c === false) continue;
      if (Array.isArray(c)) append(el, c);
      else if (c instanceof Node) el.appendChild(c);
      else el.appendChild(document.createTextNode(String(c)));
    }
  }

  // Icon paths are constants of this page (24 x 24 view box).
  const kIcons = {
    back: 'M20 11H7.8l5.6-5.6L12 4l-8 8 8 8 1.4-1.4L7.8 13H20z',
    forward: 'M4 11h12.2l-5.6-5.6L12 4l8 8-8 8-1.4-1.4 5.6-5.6H4z',
    reload: 'M17.65 6.35A7.96 7.96 0 0 0 12 4a8 8 0 1 0 7.73 10h-2.08A6 6 0 1 1 12 6c1.66 0 3.14.69 4.22 1.78L13 11h7V4z',
    stop: 'M19 6.4 17.6 5 12 10.6 6.4 5 5 6.4 10.6 12 5 17.6 6.4 19 12 13.4 17.6 19 19 17.6 13.4 12z',
    close: 'M18.3 5.7 17 4.4l-5 5-5-5-1.3 1.3 5 5-5 5L7 17l5-5 5 5 1.3-1.3-5-5z',
    plus: 'M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6z',
    star: 'M12 17.3 18.2 21l-1.6-7 5.4-4.7-7.2-.6L12 2 9.2 8.7 2 9.3l5.5 4.7L5.8 21z',
    starOutline: 'M22 9.24l-7.19-.62L12 2 9.19 8.63 2 9.24l5.46 4.73L5.82 21 12 17.27 18.18 21l-1.63-7.03zM12 15.4l-3.76 2.27 1-4.28-3.32-2.88 4.38-.38L12 6.1l1.71 4.04 4.38.38-3.32 2.88 1 4.28z',
    download: 'M19 9h-4V3H9v6H5l7 7zM5 18v2h14v-2z',
    menu: 'M12 8a2 2 0 1 0 0-4 2 2 0 0 0 0 4m0 2a2 2 0 1 0 0 4 2 2 0 0 0 0-4m0 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4',
    burger: 'M3 6h18v2H3zm0 5h18v2H3zm0 5h18v2H3z',
    lock: 'M18 8h-1V6A5 5 0 0 0 7 6v2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V10a2 2 0 0 0-2-2M9 6a3 3 0 0 1 6 0v2H9z',
    warn: 'M1 21h22L12 2zm12-3h-2v-2h2zm0-4h-2v-4h2z',
    info: 'M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20m1 15h-2v-6h2zm0-8h-2V7h2z',
    shield: 'M12 1 3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5z',
    shieldOff: 'M12 1 3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5zm0 2.2 7 3.1V11c0 4.5-3 8.7-7 9.9C8 19.7 5 15.5 5 11V6.3z',
    search: 'M15.5 14h-.8l-.3-.3A6.5 6.5 0 1 0 9.5 16a6.5 6.5 0 0 0 4.2-1.6l.3.3v.8l5 5 1.5-1.5zm-6 0a4.5 4.5 0 1 1 0-9 4.5 4.5 0 0 1 0 9',
    globe: 'M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20m6.9 6h-3a15.7 15.7 0 0 0-1.4-3.6A8 8 0 0 1 18.9 8M12 4c.8 1.2 1.5 2.5 1.9 4h-3.8c.4-1.4 1.1-2.8 1.9-4M4.3 14a8.2 8.2 0 0 1 0-4h3.4a16.5 16.5 0 0 0 0 4zm.8 2h3c.3 1.3.8 2.5 1.4 3.6A8 8 0 0 1 5.1 16m3-8h-3a8 8 0 0 1 4.4-3.6C8.9 5.5 8.4 6.7 8.1 8M12 20c-.8-1.2-1.5-2.5-1.9-4h3.8c-.4 1.4-1.1 2.8-1.9 4m2.3-6H9.7a14.7 14.7 0 0 1 0-4h4.6a14.7 14.7 0 0 1 0 4m.3 5.6c.6-1.1 1.1-2.3 1.4-3.6h3a8 8 0 0 1-4.4 3.6m1.8-5.6a16.5 16.5 0 0 0 0-4h3.4a8.2 8.2 0 0 1 0 4z',
    history: 'M13 3a9 9 0 0 0-9 9H1l3.9 3.9L9 12H6a7 7 0 1 1 2.05 4.95l-1.42 1.42A9 9 0 1 0 13 3m-1 5v5l4.28 2.54.72-1.21-3.5-2.08V8z',
    bookmarks: 'M17 3H7a2 2 0 0 0-2 2v16l7-3 7 3V5a2 2 0 0 0-2-2',
    settings: 'M19.14 12.94a7.1 7.1 0 0 0 0-1.88l2.03-1.58a.5.5 0 0 0 .12-.61l-1.92-3.32a.5.5 0 0 0-.59-.22l-2.39.96a7 7 0 0 0-1.62-.94l-.36-2.54a.5.5 0 0 0-.5-.41h-3.84a.5.5 0 0 0-.48.41l-.36 2.54a7.3 7.3 0 0 0-1.62.94l-2.39-.96a.5.5 0 0 0-.59.22L2.71 8.87a.5.5 0 0 0 .12.61l2.03 1.58a7.1 7.1 0 0 0 0 1.88l-2.03 1.58a.5.5 0 0 0-.12.61l1.92 3.32c.12.22.37.29.59.22l2.39-.96c.5.38 1.03.7 1.62.94l.36 2.54c.05.24.24.41.48.41h3.84c.24 0 .44-.17.47-.41l.36-2.54a7 7 0 0 0 1.62-.94l2.39.96c.22.08.47 0 .59-.22l1.92-3.32a.5.5 0 0 0-.12-.61zM12 15.6a3.6 3.6 0 1 1 0-7.2 3.6 3.6 0 0 1 0 7.2',
    about: 'M11 7h2v2h-2zm0 4h2v6h-2zm1-9a10 10 0 1 0 0 20 10 10 0 0 0 0-20m0 18a8 8 0 1 1 0-16 8 8 0 0 1 0 16',
    incognito: 'M17.06 13c-1.86 0-3.42 1.33-3.82 3.1-.95-.41-1.82-.3-2.48-.01A3.91 3.91 0 0 0 6.94 13 3.95 3.95 0 0 0 3 16.95 3.95 3.95 0 0 0 6.94 21c2.07 0 3.76-1.6 3.92-3.63.37-.23 1.3-.74 2.28.02A3.94 3.94 0 0 0 17.06 21 3.95 3.95 0 0 0 21 17.05 3.95 3.95 0 0 0 17.06 13M22 10.5H2V12h20zm-6.47-7.87-.7 2.82-2.83-1.12L9.17 5.45l-.7-2.82L6 7h12z',
    muted: 'M16.5 12A4.5 4.5 0 0 0 14 7.97v2.21l2.45 2.45c.03-.2.05-.41.05-.63m2.5 0c0 .94-.2 1.82-.54 2.64l1.51 1.51A8.8 8.8 0 0 0 21 12c0-4.28-2.99-7.86-7-8.77v2.06c2.89.86 5 3.54 5 6.71M4.27 3 3 4.27 7.73 9H3v6h4l5 5v-6.73l4.25 4.25c-.67.52-1.42.93-2.25 1.18v2.06a9 9 0 0 0 3.69-1.81L19.73 21 21 19.73l-9-9zM12 4 9.91 6.09 12 8.18z',
    sleep: 'M12.3 2a10 10 0 1 0 9.7 12.4A8 8 0 0 1 12.3 2',
    snow: 'M22 11h-4.17l3.24-3.24-1.41-1.42L15 11h-2V9l4.66-4.66-1.42-1.41L13 6.17V2h-2v4.17L7.76 2.93 6.34 4.34 11 9v2H9L4.34 6.34 2.93 7.76 6.17 11H2v2h4.17l-3.24 3.24 1.41 1.42L9 13h2v2l-4.66 4.66 1.42 1.41L11 17.83V22h2v-4.17l3.24 3.24 1.42-1.41L13 15v-2h2l4.66 4.66 1.41-1.42L17.83 13H22z',
    pin: 'M16 9V4h1V2H7v2h1v5a3 3 0 0 1-3 3v2h5.97v7l1 1 1-1v-7H19v-2a3 3 0 0 1-3-3',
    minimize: 'M5 11h14v2H5z',
    maximize: 'M5 5h14v14H5zm2 2v10h10V7z',
    restore: 'M8 4h12v12h-3v3H5V7h3zm2 3h7v7h1V6h-8zM7 9v8h8V9z',
    folder: 'M10 4H4a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-8z',
    pause: 'M6 19h4V5H6zm8-14v14h4V5z',
    play: 'M8 5v14l11-7z',
    trash: 'M6 19a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2V7H6zM19 4h-3.5l-1-1h-5l-1 1H5v2h14z',
    edit: 'M3 17.25V21h3.75L17.81 9.94l-3.75-3.75zM20.71 7.04a1 1 0 0 0 0-1.41l-2.34-2.34a1 1 0 0 0-1.41 0l-1.83 1.83 3.75 3.75z',
    file: 'M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8zm-1 7V3.5L18.5 9z',
    chevron: 'M8.6 16.6 13.2 12 8.6 7.4 10 6l6 6-6 6z',
    chevronDown: 'M7.4 8.6 12 13.2l4.6-4.6L18 10l-6 6-6-6z',
    restoreTabs: 'M13 3a9 9 0 0 0-9 9H1l4 4 4-4H6a7 7 0 1 1 7 7 7 7 0 0 1-4.9-2l-1.5 1.4A9 9 0 1 0 13 3',
    home: 'M10 20v-6h4v6h5v-8h3L12 3 2 12h3v8z',
    user: 'M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8m0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4',
    palette: 'M12 3a9 9 0 0 0 0 18c.83 0 1.5-.67 1.5-1.5 0-.39-.15-.74-.39-1.01-.23-.26-.38-.61-.38-.99 0-.83.67-1.5 1.5-1.5H16a5 5 0 0 0 5-5c0-4.42-4.03-8-9-8m-5.5 9a1.5 1.5 0 1 1 0-3 1.5 1.5 0 0 1 0 3m3-4a1.5 1.5 0 1 1 0-3 1.5 1.5 0 0 1 0 3m5 0a1.5 1.5 0 1 1 0-3 1.5 1.5 0 0 1 0 3m3 4a1.5 1.5 0 1 1 0-3 1.5 1.5 0 0 1 0 3',
    memory: 'M15 9H9v6h6zm-2 4h-2v-2h2zm8-2V9h-2V7a2 2 0 0 0-2-2h-2V3h-2v2h-2V3H9v2H7a2 2 0 0 0-2 2v2H3v2h2v2H3v2h2v2a2 2 0 0 0 2 2h2v2h2v-2h2v2h2v-2h2a2 2 0 0 0 2-2v-2h2v-2h-2v-2zm-4 6H7V7h10z',
    block: 'M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20M4 12a8 8 0 0 1 12.9-6.3L5.7 16.9A7.9 7.9 0 0 1 4 12m8 8a7.9 7.9 0 0 1-4.9-1.7L18.3 7.1A8 8 0 0 1 12 20',
    code: 'M9.4 16.6 4.8 12l4.6-4.6L8 6l-6 6 6 6zm5.2 0 4.6-4.6-4.6-4.6L16 6l6 6-6 6z',
    key: 'M12.65 10A6 6 0 1 0 7 18a6 6 0 0 0 5.65-4H17v4h4v-4h2v-4zM7 14a2 2 0 1 1 0-4 2 2 0 0 1 0 4',
    spark: 'M12 2l2.4 7.6L22 12l-7.6 2.4L12 22l-2.4-7.6L2 12l7.6-2.4z',
    sync: 'M12 4V1L8 5l4 4V6a6 6 0 0 1 5.65 8.04l1.46 1.46A8 8 0 0 0 12 4m0 14a6 6 0 0 1-5.65-8.04L4.89 8.5A8 8 0 0 0 12 20v3l4-4-4-4z',
    more: 'M6 10a2 2 0 1 0 0 4 2 2 0 0 0 0-4m12 0a2 2 0 1 0 0 4 2 2 0 0 0 0-4m-6 0a2 2 0 1 0 0 4 2 2 0 0 0 0-4',
    zoomIn: 'M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6z',
    zoomOut: 'M19 13H5v-2h14z',
    fullscreen: 'M7 14H5v5h5v-2H7zm-2-4h2V7h3V5H5zm12 7h-3v2h5v-5h-2zM14 5v2h3v3h2V5z',
    exit: 'M10.09 15.59 11.5 17l5-5-5-5-1.41 1.41L12.67 11H3v2h9.67zM19 3H5a2 2 0 0 0-2 2v4h2V5h14v14H5v-4H3v4a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V5a2 2 0 0 0-2-2',
  };

  function icon(name, cls) {
    const svg = document.createElementNS(NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('class', 'ic' + (cls ? ' ' + cls : ''));
    const path = document.createElementNS(NS, 'path');
    path.setAttribute('d', kIcons[name] || kIcons.globe);
    svg.appendChild(path);
    return svg;
  }

  // Shows icon `name` as the only content of `el`, leaving a drawn icon of
  // the same name in place: a real click is lost when the node under the
  // pointer is replaced between the press and the release, and every push
  // redraws the toolbar.
  function showIcon(el, name) {
    if (el.dataset.icon === name && el.firstChild) return el;
    clear(el).append(icon(name));
    el.dataset.icon = name;
    return el;
  }

  // A favicon only as image data the tab read itself: this page never
  // fetches a site's address, which would go around the tab's network route.
  function safeImageUrl(url) {
    return typeof url === 'string' && /^data:image\/png;base64,[A-Za-z0-9+/=]+$/.test(url) ? url : '';
  }

  // Stable colour of a name (groups, letters).
  function hueOf(text) {
    let h = 0;
    for (const ch of String(text)) h = (h * 31 + ch.codePointAt(0)) >>> 0;
    return h % 360;
  }

  // A favicon, or the first letter of the host on a coloured square.
  function favicon(url, iconUrl, cls) {
    const src = safeImageUrl(iconUrl);
    if (src) {
      const img = h('img.fav' + (cls ? '.' + cls : ''), { alt: '', draggable: 'false' });
      img.src = src;
      img.addEventListener('error', () => img.replaceWith(letterIcon(url, cls)), { once: true });
      return img;
    }
    return letterIcon(url, cls);
  }

  function letterIcon(url, cls) {
    const host = exports.LumraUi.format.hostOf(url).replace(/^www\./, '');
    if (!host) return icon('globe', 'fav' + (cls ? ' ' + cls : ''));
    const letter = Array.from(host)[0].toUpperCase();
    return h('span.fav.letter' + (cls ? '.' + cls : ''), { style: { background: 'hsl(' + hueOf(host) + ' 55% 45%)' } }, letter);
  }

  function clear(el) {
    while (el.firstChild) el.removeChild(el.firstChild);
    return el;
  }

  exports.LumraUi = exports.LumraUi || {};
  // Where a fixed-position element lies once laid out, ignoring transforms:
  // an opening animation must not shift what is reported to the core.
  function layoutRect(el) {
    if (!el || el.hidden || !el.isConnected) return null;
    return { x: el.offsetLeft, y: el.offsetTop, w: el.offsetWidth, h: el.offsetHeight };
  }

  // Makes `parent`'s children the rows of `entries` ({ sig, make }) in that
  // order, keeping each drawn row whose signature is unchanged: as with
  // showIcon, a real click is lost when the row under the pointer is
  // replaced between the press and the release, and pushes come any time.
  // A row's signature must cover everything `make` draws and binds.
  function syncRows(parent, entries) {
    const old = new Map();
    for (const el of [...parent.childNodes]) {
      const sig = el.dataset ? el.dataset.rowSig : undefined;
      if (sig !== undefined && !old.has(sig)) old.set(sig, el);
      else el.remove();
    }
    let at = parent.firstChild;
    for (const e of entries) {
      let el = old.get(e.sig);
      if (el) old.delete(e.sig);
      else {
        el = e.make();
        el.dataset.rowSig = e.sig;
      }
      if (el === at) at = at.nextSibling;
      else parent.insertBefore(el, at);
    }
    for (const el of old.values()) el.remove();
    return parent;
  }

  // Appends children as h() does: null, undefined and false are skipped
  // (the DOM's own append would write them out as text).
  function put(el, ...children) {
    append(el, children);
    return el;
  }

  exports.LumraUi.dom = { h, put, layoutRect, icon, showIcon, syncRows, favicon, safeImageUrl, hueOf, clear };
})(globalThis);
