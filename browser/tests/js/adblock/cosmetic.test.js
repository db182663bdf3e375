'use strict';
// The cosmetic layer with the protection switch, in a small stand-in of a
// page: switching protection off gives back what the sweep hid, each
// element with the inline display it had before.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const INJECT = path.join(__dirname, '..', '..', '..', 'assets', 'inject');

function element(display) {
  const props = new Map();
  if (display) props.set('display', [display, '']);
  return {
    style: {
      getPropertyValue: (n) => (props.get(n) || [''])[0],
      getPropertyPriority: (n) => (props.get(n) || ['', ''])[1],
      setProperty: (n, v, p) => props.set(n, [v, p || '']),
      removeProperty: (n) => props.delete(n),
    },
    get display() { return props.has('display') ? props.get('display').join(' ').trim() : ''; },
  };
}

function page(protect, ads) {
  let sheet = null;
  const document = {
    readyState: 'complete',
    createDocumentFragment: () => ({ querySelector: () => null }),
    createElement: () => ({ id: '', textContent: '', remove() { sheet = null; } }),
    documentElement: { appendChild: (el) => { sheet = el; } },
    getElementById: (id) => (sheet && sheet.id === id ? sheet : null),
    querySelectorAll: () => ads,
    addEventListener() {},
  };
  const window = { __lumraProtect: protect };
  class MutationObserver { observe() {} }
  const source = ['cosmetic.js', 'switches.js']
    .map((f) => fs.readFileSync(path.join(INJECT, f), 'utf8')).join('\n')
    .replace('__SLOT_SELECTORS__', JSON.stringify(['.ad', '.banner']));
  new Function('window', 'document', 'MutationObserver', 'CSSStyleSheet', source)(
    window, document, MutationObserver, undefined);
  return { window, get sheet() { return sheet; } };
}

test('switching protection off shows again what the sweep hid, as it was', () => {
  const plain = element(''), flex = element('flex');
  const p = page(true, [plain, flex]);
  assert.ok(p.sheet);
  assert.deepEqual([plain.display, flex.display], ['none important', 'none important']);

  p.window.__lumraProtectSet(false);
  assert.equal(p.sheet, null);
  assert.deepEqual([plain.display, flex.display], ['', 'flex']);

  p.window.__lumraProtectSet(true);
  assert.ok(p.sheet);
  assert.deepEqual([plain.display, flex.display], ['none important', 'none important']);
  p.window.__lumraProtectSet(false);
  assert.deepEqual([plain.display, flex.display], ['', 'flex']);
});

test('a page whose protection is off from the start hides nothing', () => {
  const ad = element('');
  const p = page(false, [ad]);
  assert.equal(p.sheet, null);
  assert.equal(ad.display, '');
});

test('the bundle knows the site switch from its first line; a frame goes by its page', () => {
  const source = fs.readFileSync(path.join(INJECT, 'site_switch.js'), 'utf8')
    .replace('__SLOT_SITES_OFF__', JSON.stringify(['off.test'])) + '\nreturn SITE_ON;';
  const siteOn = (location) => new Function('location', source)(location);
  const cases = [
    // [location, protection on]
    [{ origin: 'https://off.test' }, false],
    [{ origin: 'https://OFF.test.' }, false],
    [{ origin: 'https://on.test' }, true],
    [{ origin: 'https://sub.off.test' }, true],
    [{ origin: 'https://ads.test', ancestorOrigins: ['https://mid.test', 'https://off.test'] }, false],
    [{ origin: 'https://off.test', ancestorOrigins: ['https://on.test'] }, true],
    [{ origin: 'null' }, true],
  ];
  for (const [location, on] of cases) assert.equal(siteOn(location), on, JSON.stringify(location));
});
