// The page's DOM code driven in a real engine (the stand's self-test page):
// clicks and keys must post the right commands. Runs in WebKitGTK, the
// program's own engine, through dev/wk_run.py; else in headless Chromium;
// skipped when neither is installed.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { root } = require('./paths.js');

const page = 'file://' + path.join(root, 'dev/selftest.html');
const script = "document.body.dataset.selftest + '\\n' + document.getElementById('selftest').textContent";

function have(cmd, args) {
  return spawnSync(cmd, args, { stdio: 'ignore' }).status === 0;
}

function inWebKit() {
  const python = '/usr/bin/python3';
  if (!have(python, ['-c', "import gi; gi.require_foreign('cairo'); gi.require_version('WebKit2', '4.1')"])) return null;
  const runner = [python, path.join(root, 'dev/wk_run.py'), 'eval', page, script];
  const [cmd, ...args] = process.env.DISPLAY ? runner : ['xvfb-run', '-a', ...runner];
  const out = execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 120000 });
  const at = out.search(/^(pass|fail)$/m);
  return at < 0 ? 'fail\nno report:\n' + out : out.slice(at);
}

function inChromium() {
  const browser = ['chromium', 'chromium-browser'].find((b) => have('sh', ['-c', 'command -v ' + b]));
  if (!browser) return null;
  const dom = execFileSync(browser, ['--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1360,860',
    '--virtual-time-budget=5000', '--dump-dom', page], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 120000 });
  const verdict = (/data-selftest="(\w+)"/.exec(dom) || [])[1] || 'fail';
  const report = ((/<pre id="selftest">([\s\S]*?)<\/pre>/.exec(dom) || [])[1] || 'no report')
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  return verdict + '\n' + report;
}

test('user actions in the page post the UI commands', (t) => {
  const result = inWebKit() ?? inChromium();
  if (result === null) {
    t.skip('neither WebKitGTK for Python nor Chromium is installed');
    return;
  }
  const [verdict, ...lines] = result.split('\n');
  assert.equal(verdict, 'pass', lines.join('\n'));
});
