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

function probe({ fields = [], media = [], active = null, focus = true, links = [], pip = null, scroll = [0, 0],
  kit = imageKit(), origin = 'https://p.test', sent = [], typed = [] } = {}) {
  const listeners = [];
  const document = {
    createElement: kit.createElement,
    addEventListener: (type, fn, capture) => listeners.push({ type, fn, capture }),
    activeElement: active,
    hasFocus: () => focus,
    pictureInPictureElement: pip,
    querySelectorAll(sel) {
      if (sel === 'video, audio') return media;
      if (sel === 'input, textarea, select') return fields;
      if (sel === 'link[rel]') return links;
      return [];
    },
  };
  const window = { scrollX: scroll[0], scrollY: scroll[1] };
  const location = { origin };
  loadPiece('page_state.js', { window, document, location, Image: kit.Image, lumraPost: (m) => sent.push(m) }, []);
  // Input events as the engine dispatches them, before the probe runs.
  for (const event of typed) {
    for (const l of listeners) if (l.type === 'input' && l.capture) l.fn(event);
  }
  window.__lumraProbe();
  assert.equal(sent.length, 1);
  assert.equal(sent[0].tw, 'msstate');
  return sent[0];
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

test('the icon is read by the page itself and sent as a small PNG, never as an address', () => {
  const cases = [
    { name: 'a linked icon', links: [{ getAttribute: () => 'shortcut icon', href: 'https://p.test/i.png' }], src: 'https://p.test/i.png' },
    { name: 'the site default', links: [], src: 'https://p.test/favicon.ico' },
  ];
  for (const c of cases) {
    const kit = imageKit();
    const sent = [];
    const first = probe({ links: c.links, kit, sent });
    assert.equal(first.icon, '', c.name + ': nothing before the page has read it');
    assert.equal(kit.images.length, 1, c.name);
    const img = kit.images[0];
    assert.deepEqual([img.src, img.crossOrigin], [c.src, 'anonymous'], c.name);
    img.onload();
    assert.equal(sent.length, 2, c.name + ': a second report once read');
    assert.equal(sent[1].icon, 'data:image/png;base64,32x32', c.name);
  }

  // An icon the page may not read, and a page without a web origin.
  const tainted = imageKit(true);
  const sent = [];
  probe({ kit: tainted, sent });
  tainted.images[0].onload();
  assert.equal(sent.length, 1, 'an unreadable icon sends nothing more');
  const local = imageKit();
  assert.equal(probe({ kit: local, origin: 'null' }).icon, '');
  assert.equal(local.images.length, 0, 'nothing is fetched for a page without a web origin');
});

test('a page that breaks one step still gets a report', () => {
  const r = probe({ media: null, fields: [field('INPUT', { value: 'kept' })] });
  assert.deepEqual([r.media, r.form], [false, true]);
});
