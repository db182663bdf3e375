// The page's DOM code driven in a headless browser (the stand's self-test
// page): clicks and keys must post the right commands. Needs Chromium;
// without it the test is skipped.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { root } = require('./paths.js');

function findBrowser() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).trim() || null;
    } catch { /* next */ }
  }
  return null;
}

test('user actions in the page post the UI commands', (t) => {
  const browser = findBrowser();
  if (!browser) {
    t.skip('no headless browser installed');
    return;
  }
  const page = 'file://' + path.join(root, 'dev/selftest.html');
  const dom = execFileSync(browser, ['--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1360,860',
    '--virtual-time-budget=5000', '--dump-dom', page], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 60000 });
  const report = (/<pre id="selftest">([\s\S]*?)<\/pre>/.exec(dom) || [])[1] || 'no report';
  const verdict = (/data-selftest="(\w+)"/.exec(dom) || [])[1];
  assert.equal(verdict, 'pass', report.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'));
});
