// The page document as the program loads it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { root } = require('./paths.js');

const scriptsOf = (html) => [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);

test('the stand page and the self-test load the same scripts, in the same order', () => {
  const page = scriptsOf(fs.readFileSync(path.join(root, 'index.html'), 'utf8'));
  assert.ok(page.length > 5);
  for (const stand of ['dev/harness.html', 'dev/selftest.html']) {
    const scripts = scriptsOf(fs.readFileSync(path.join(root, stand), 'utf8'))
      .filter((s) => s.startsWith('../')).map((s) => s.slice(3));
    assert.deepEqual(scripts, page, stand);
  }
});

test('no script builds markup from text', () => {
  const dirs = ['js/core', 'js/ui'].map((d) => path.join(root, d));
  for (const dir of dirs) {
    for (const name of fs.readdirSync(dir)) {
      const text = fs.readFileSync(path.join(dir, name), 'utf8');
      for (const sink of ['innerHTML', 'outerHTML', 'insertAdjacentHTML', 'document.write', 'eval(', 'new Function']) {
        assert.ok(!text.includes(sink), name + ' uses ' + sink);
      }
    }
  }
});

test('the inlined page holds every file and the look marker once', (t) => {
  let cmake = 'cmake';
  try { execFileSync(cmake, ['--version']); } catch { t.skip('cmake is not installed'); return; }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ui-page-'));
  try {
    const out = path.join(dir, 'ui_page.html');
    execFileSync(cmake, ['-DSRC=' + root, '-DOUT=' + out, '-P', path.join(root, 'inline.cmake')]);
    const html = fs.readFileSync(out, 'utf8');
    assert.equal(html.split('__UI_PRESET__').length, 2);
    assert.ok(html.includes('<body data-ui-preset="__UI_PRESET__">'));
    assert.ok(!/<script src=|<link rel="stylesheet"/.test(html));
    const index = fs.readFileSync(path.join(root, 'index.html'), 'utf8');
    for (const name of scriptsOf(index)) assert.ok(html.includes(fs.readFileSync(path.join(root, name), 'utf8')), name);
    assert.ok(html.includes(fs.readFileSync(path.join(root, 'styles.css'), 'utf8')));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
