'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

// A small document of plain objects: the probe reads only properties.
function field(tag, props) {
  return Object.assign({ tagName: tag, disabled: false, readOnly: false, type: 'text', value: '', defaultValue: '' }, props);
}

// The page's images as the probe starts them, and a canvas whose picture
// reads back (or, tainted, throws).
function imageKit(tainted = false) {
  const images = [];
  class Image {
    constructor() { images.push(this); }
  }
  const createElement = (tag) => {
    assert.equal(tag, 'canvas');
    return {
      getContext: () => ({ drawImage(img, x, y, w, h) { this.drawn = [img.src, w, h]; } }),
      toDataURL(type) {
        if (tainted) throw new Error('SecurityError');
        return 'data:' + type + ';base64,' + this.width + 'x' + this.height;
      },
    };
  };
  return { images, Image, createElement };
}

// A frame of the page: its document keeps the listeners added to it, and
// `wipe` drops them as document.open() does. `typed` is what the frame's
// own copy of the probe script would answer (absent: no copy runs there).
function frameOf({ designMode = 'off', body = null, boxes = [], fields = [], typed } = {}) {
  const listeners = [];
  const doc = {
    nodeType: 9, designMode, body, listeners,
    addEventListener(type, fn, capture) {
      if (!listeners.some((l) => l.type === type && l.fn === fn && l.capture === capture)) listeners.push({ type, fn, capture });
    },
    wipe() { listeners.length = 0; },
    querySelectorAll(sel) {
      if (sel === 'input, textarea, select') return fields;
      if (sel === '[contenteditable]') return boxes;
      return [];
    },
    defaultView: typed === undefined ? {} : { __lumraTyped: () => typed },
  };
  if (body) body.ownerDocument = doc;
  for (const b of boxes) b.ownerDocument = doc;
  return { tagName: 'IFRAME', contentDocument: doc, contentWindow: doc.defaultView };
}

// Real typing in a frame: the engine fires `input` on the frame's document.
function typeInto(frame, target) {
  for (const l of frame.contentDocument.listeners) if (l.type === 'input' && l.capture) l.fn({ isTrusted: true, target });
}

function probe({ fields = [], media = [], active = null, focus = true, links = [], pip = null, scroll = [0, 0],
  kit = imageKit(), origin = 'https://p.test', sent = [], typed = [], frames = [], between = null } = {}) {
  const listeners = [];
  const document = {
    nodeType: 9,
    createElement: kit.createElement,
    addEventListener: (type, fn, capture) => listeners.push({ type, fn, capture }),
    activeElement: active,
    hasFocus: () => focus,
    pictureInPictureElement: pip,
    querySelectorAll(sel) {
      if (sel === 'video, audio') return media;
      if (sel === 'input, textarea, select') return fields;
      if (sel === 'link[rel]') return links;
      if (sel === 'iframe, frame') return frames;
      return [];
    },
  };
  const window = { scrollX: scroll[0], scrollY: scroll[1], listeners: [] };
  window.addEventListener = (type, fn, capture) => window.listeners.push({ type, fn, capture });
  document.defaultView = window;
  const location = { origin };
  loadPiece('page_state.js', { window, document, location, Image: kit.Image, lumraPost: (m) => sent.push(m) }, []);
  // Input events as the engine dispatches them, before the probe runs.
  for (const event of typed) {
    for (const l of listeners) if (l.type === 'input' && l.capture) l.fn(event);
  }
  window.__lumraProbe();
  if (between) {
    // The user acts after a first probe; the second one tells.
    between(window);
    window.__lumraProbe();
  }
  assert.equal(sent.length, between ? 2 : 1);
  assert.equal(sent[sent.length - 1].tw, 'msstate');
  return sent[sent.length - 1];
}

test('unsent input and a focused field are reported, sent or untouched fields are not', () => {
  const cases = [
    { name: 'typed text', f: field('INPUT', { value: 'draft' }), form: true },
    { name: 'text as loaded', f: field('INPUT', { value: 'x', defaultValue: 'x' }), form: false },
    { name: 'hidden field', f: field('INPUT', { type: 'hidden', value: 'token' }), form: false },
    { name: 'read-only field', f: field('INPUT', { readOnly: true, value: 'v' }), form: false },
    { name: 'ticked box', f: field('INPUT', { type: 'checkbox', checked: true, defaultChecked: false }), form: true },
    { name: 'select moved', f: field('SELECT', { selectedIndex: 2, value: 'b', options: [{ value: 'a' }, { value: 'c' }, { value: 'b' }] }), form: true },
    { name: 'select as loaded', f: field('SELECT', { selectedIndex: 1, value: 'c', options: [{ value: 'a' }, { value: 'c', defaultSelected: true }] }), form: false },
  ];
  for (const c of cases) assert.equal(probe({ fields: [c.f] }).form, c.form, c.name);

  const typing = probe({ active: field('TEXTAREA', { value: 'a' }), fields: [] });
  assert.deepEqual([typing.typing, typing.form], [true, true]);
  const unfocused = probe({ active: field('TEXTAREA', { value: 'a' }), focus: false });
  assert.equal(unfocused.typing, false);
  const editor = probe({ active: { tagName: 'DIV', isContentEditable: true, textContent: '  hi ' } });
  assert.deepEqual([editor.typing, editor.form], [true, true]);
  const foreignFrame = probe({ active: { tagName: 'IFRAME', get contentDocument() { throw new Error('cross-origin'); } } });
  assert.equal(foreignFrame.typing, true);
});

test('a rich-text box typed into keeps its draft when it is no longer focused', () => {
  const box = (text, props) => Object.assign({ tagName: 'DIV', isContentEditable: true, isConnected: true, textContent: text }, props);
  const cases = [
    { name: 'typed text, focus elsewhere', typed: [{ isTrusted: true, target: box('Привет, ') }], form: true },
    { name: 'typed, then emptied', typed: [{ isTrusted: true, target: box(' \n ') }], form: false },
    { name: 'a page script\'s input event', typed: [{ isTrusted: false, target: box('filled by the page') }], form: false },
    { name: 'box taken out of the page', typed: [{ isTrusted: true, target: box('gone', { isConnected: false }) }], form: false },
    { name: 'no longer editable', typed: [{ isTrusted: true, target: box('read only', { isContentEditable: false }) }], form: false },
    { name: 'a plain field\'s input event', typed: [{ isTrusted: true, target: field('INPUT', { value: 'x', defaultValue: 'x' }) }], form: false },
  ];
  for (const c of cases) {
    const target = c.typed[0].target;
    // What the box holds when the probe runs, after the event.
    const r = probe({ typed: c.typed, focus: false, active: null });
    assert.equal(r.form, c.form, c.name + ' ' + JSON.stringify(target.textContent));
  }
  // A box with text that was never typed into is the page's own content.
  assert.equal(probe({ focus: false, fields: [] }).form, false);
});

test('an editor inside a frame of the page keeps its draft', () => {
  const text = (t) => ({ tagName: 'BODY', isContentEditable: false, textContent: t });
  const box = (t) => ({ tagName: 'DIV', isContentEditable: true, isConnected: true, textContent: t });
  const cases = [
    { name: 'design-mode frame with text', frame: () => frameOf({ designMode: 'on', body: text('Dear Ann,'), typed: false }), form: true },
    { name: 'design-mode frame, only blanks', frame: () => frameOf({ designMode: 'on', body: text(' \n') }), form: false },
    { name: 'changed field in a frame', frame: () => frameOf({ body: text(''), fields: [field('INPUT', { value: 'x' })], typed: false }), form: true },
    { name: 'frame without the script, box with text', frame: () => frameOf({ body: text(''), boxes: [box('hi')] }), form: true },
    { name: 'frame with the script, box never typed into', frame: () => frameOf({ body: text(''), boxes: [box('page text')], typed: false }), form: false },
    { name: 'frame whose own script saw typing', frame: () => frameOf({ body: text(''), boxes: [box('hi')], typed: true }), form: true },
    { name: 'another site\'s frame', frame: () => ({ tagName: 'IFRAME', get contentDocument() { throw new Error('cross-origin'); } }), form: false },
  ];
  for (const c of cases) assert.equal(probe({ focus: false, frames: [c.frame()] }).form, c.form, c.name);

  // Typed into a frame's box after the editor rewrote the frame's document
  // (document.open() drops every listener, that of the frame's own copy of
  // the script too, so that copy knows nothing): the click into the frame
  // takes the focus from the top window, and the top page's listener is put
  // on the frame's document again before the keys arrive.
  const b = box('');
  const frame = frameOf({ body: text(''), boxes: [b], typed: false });
  const r = probe({
    focus: false,
    frames: [frame],
    between(window) {
      frame.contentDocument.wipe();
      for (const l of window.listeners) if (l.type === 'blur') l.fn({ target: window });
      b.textContent = 'Dear Ann, see you at 5!';
      typeInto(frame, b);
    },
  });
  assert.equal(r.form, true, 'typed after the frame was rewritten');
});

test('media, picture-in-picture, scroll and icon', () => {
  const r = probe({
    media: [{ paused: true, ended: false, readyState: 4 }, { paused: false, ended: false, readyState: 4 }],
    pip: {}, scroll: [0, 320], links: [{ getAttribute: () => 'shortcut icon', href: 'https://p.test/i.png' }],
  });
  assert.deepEqual([r.media, r.pip, r.y], [true, true, 320]);
  const still = probe({ media: [{ paused: false, ended: false, readyState: 2 }] });
  assert.equal(still.media, false, 'a video still loading is not playing');
  assert.equal('streams' in still, false, 'the page world keeps that count');
});

test('the page fetches no icon of its own: the engine gives the tab its icon', () => {
  const kit = imageKit();
  const sent = [];
  const r = probe({ links: [{ getAttribute: () => 'shortcut icon', href: 'https://p.test/i.png' }], kit, sent });
  assert.equal(r.icon, undefined);
  assert.equal(kit.images.length, 0, 'no image is made for the icon');
  assert.equal(sent.length, 1, 'one report, with no second one for an icon');
});

test('a page that breaks one step still gets a report', () => {
  const r = probe({ media: null, fields: [field('INPUT', { value: 'kept' })] });
  assert.deepEqual([r.media, r.form], [false, true]);
});
