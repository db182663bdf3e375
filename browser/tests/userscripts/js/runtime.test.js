'use strict';
// The in-page userscript runtime, booted in a small stand-in of a page: which
// scripts run where and when, what their grants give them, the host's entry
// and what a hostile page can and cannot learn.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const SOURCE = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'assets', 'inject', 'gm_runtime.js'), 'utf8');
const SECRET = 'secret-0123456789';

function page({ href = 'https://example.com/', top = true, readyState = 'loading', body = false } = {}) {
  // A Map, not an array: the hostile page below puts index setters on
  // Object.prototype, which an array push would call with the message.
  const sent = new Map();
  const window = new EventTarget();
  window.log = [];
  window.ipc = { postMessage: (text) => sent.set(sent.size, text) };
  window.top = top ? window : {};
  window.self = window;
  const location = {
    href,
    get origin() { return new URL(this.href).origin; },
    get pathname() { return new URL(this.href).pathname; },
  };
  window.location = location;
  const history = {
    pushState(state, title, url) { location.href = new URL(url, location.href).href; },
    replaceState(state, title, url) { location.href = new URL(url, location.href).href; },
  };
  const document = new EventTarget();
  document.readyState = readyState;
  document.body = body ? {} : null;
  document.head = null;
  document.documentElement = null;
  const observers = [];
  class MutationObserver {
    constructor(callback) { this.callback = callback; this.live = false; observers.push(this); }
    observe() { this.live = true; }
    disconnect() { this.live = false; }
  }
  const polls = [];
  const globals = {
    window, document, location, history, MutationObserver,
    navigator: { language: 'en-US' },
    setInterval: (fn) => polls.push(fn),
  };
  const names = Object.keys(globals);
  const boot = new Function(...names, `${SOURCE}\nreturn __lumraGmBoot;`)(...names.map((n) => globals[n]));
  return {
    window, document, location, history, boot,
    get posted() { return [...sent.values()].map((text) => JSON.parse(text)); },
    mutate() { for (const o of observers) if (o.live) o.callback([]); },
    poll() { for (const fn of polls) fn(); },
  };
}

function script(id, members) {
  return { id, token: `token-${id}`, name: id, runAt: 'document-start', grants: [], matches: ['*://*/*'], code: `unsafeWindow.log.push(${JSON.stringify(id)});`, ...members };
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 5));

// The browser's own test reads the same table (url_match_test.cpp): a script
// that runs on a page is also admitted by the bridge there, and no other.
test('the page-side matcher decides which scripts run, as the browser does', () => {
  const cases = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'page_match_cases.json'), 'utf8'));
  for (const [href, members, runs] of cases) {
    const p = page({ href });
    p.boot([script('s', members)], SECRET);
    assert.deepEqual(p.window.log, runs ? ['s'] : [], `${href} ${JSON.stringify(members)}`);
  }
});

test('grants decide which API functions a script receives', () => {
  const probe = `unsafeWindow.log.push({
    getValue: typeof GM_getValue, setValue: typeof GM_setValue, log: typeof GM_log,
    info: GM_info.script.name, outer: typeof GM.GM_getValue, inner: typeof GM.GM.getValue,
    promiseOnOuter: typeof GM.getValue, handler: GM_info.scriptHandler });`;
  const cases = [
    [['GM.getValue'], { getValue: 'function', setValue: 'undefined', log: 'undefined' }],
    [['gm_SETVALUE', 'GM_getValue'], { getValue: 'function', setValue: 'function', log: 'undefined' }],
    [['*'], { getValue: 'function', setValue: 'function', log: 'function' }],
  ];
  for (const [grants, expected] of cases) {
    const p = page();
    p.boot([script('s', { grants, code: probe })], SECRET);
    const seen = p.window.log[0];
    assert.equal(seen.getValue, expected.getValue, grants.join());
    assert.equal(seen.setValue, expected.setValue, grants.join());
    assert.equal(seen.log, expected.log, grants.join());
    assert.equal(seen.handler, 'LUMRA');
  }
  const p = page();
  p.boot([script('s', { grants: ['GM_getValue'], code: probe })], SECRET);
  assert.equal(p.window.log[0].outer, 'function');
  assert.equal(p.window.log[0].inner, 'function');
  assert.equal(p.window.log[0].promiseOnOuter, 'function');

  // Without grants the name is not even declared: using it throws inside the script.
  const bare = page();
  bare.boot([script('s', { grants: [], code: 'unsafeWindow.log.push(GM_info.script.name); GM_getValue("k");' })], SECRET);
  assert.deepEqual(bare.window.log, ['s']);
  const error = bare.posted.find((m) => m.op === 'error');
  assert.match(error.message, /ReferenceError/);
  assert.equal(error.token, 'token-s');
});

test('values come with the boot, stay out of page globals and go to the host', () => {
  const p = page();
  const code = `
    unsafeWindow.log.push(GM_getValue('count', 0), GM_getValue('missing', 'dflt'));
    GM_addValueChangeListener('count', (k, o, n, remote) => unsafeWindow.log.push([k, o, n, remote]));
    GM_setValue('count', 2);
    GM_setValue('gone', undefined);
    unsafeWindow.log.push(GM_getValue('gone', 'dflt'), GM_listValues().sort().join());`;
  p.boot([script('s', { grants: ['*'], code, values: { count: 1 } })], SECRET);
  assert.deepEqual(p.window.log, [1, 'dflt', ['count', 1, 2, false], null, 'count,gone']);
  assert.equal(p.window.__lumraGmValues, undefined);
  // The page says once that it carries the runtime, signed like any message.
  const hello = p.posted.filter((m) => m.op === 'hello');
  assert.equal(hello.length, 1);
  assert.equal(hello[0].token, 'token-s');
  const sets = p.posted.filter((m) => m.op === 'setValue');
  assert.deepEqual(sets.map((m) => [m.key, m.value]), [['count', 2], ['gone', null]]);
  assert.deepEqual(Object.keys(sets[0]).sort(), ['href', 'key', 'op', 'origin', 'script', 'token', 'tw', 'value']);
  assert.equal(sets[0].tw, 'gm');
  assert.equal(sets[0].origin, 'https://example.com');
});

test('the host entry acts only with the right secret', () => {
  const p = page();
  const code = `GM_addValueChangeListener(null, (k, o, n, remote) => unsafeWindow.log.push([k, o, n, remote]));
    GM_registerMenuCommand('Go', () => unsafeWindow.log.push('menu'));`;
  p.boot([script('s', { grants: ['*'], code, values: { k: 'old' } })], SECRET);
  const entry = p.window.__lumraGmDispatch;
  entry('wrong', { type: 'value', script: 's', key: 'k', value: 'new' });
  entry(undefined, { type: 'menuCommand', script: 's', id: 'm2' });
  assert.deepEqual(p.window.log, []);
  entry(SECRET, { type: 'value', script: 's', key: 'k', value: 'new' });
  entry(SECRET, { type: 'menuCommand', script: 's', id: 'm2' });
  entry(SECRET, { type: 'value', script: 'nobody', key: 'k', value: 'x' });
  entry(SECRET, 'not an object');
  assert.deepEqual(p.window.log, [['k', 'old', 'new', true], 'menu']);

  // The entry cannot be replaced, and a second boot changes nothing.
  assert.throws(() => { 'use strict'; p.window.__lumraGmDispatch = () => {}; });
  assert.equal(p.window.__lumraGmDispatch, entry);
  p.boot([script('t')], SECRET);
  assert.deepEqual(p.window.log, [['k', 'old', 'new', true], 'menu']);
  const adder = p.window.__lumraGmAdd;
  adder('wrong', script('late'));
  adder(SECRET, script('late'));
  adder(SECRET, script('late'));
  assert.deepEqual(p.window.log.slice(2), ['late']);
});

test('run-at times: start now, body when it appears, end on DOMContentLoaded, idle after load', async () => {
  const p = page({ readyState: 'loading' });
  p.boot(['start', 'body', 'end', 'idle'].map((when) =>
    script(when, { runAt: when === 'idle' ? 'document-idle' : `document-${when}` })), SECRET);
  assert.deepEqual(p.window.log, ['start']);
  p.mutate();
  assert.deepEqual(p.window.log, ['start']);
  p.document.body = {};
  p.mutate();
  p.mutate();
  assert.deepEqual(p.window.log, ['start', 'body']);
  p.document.readyState = 'interactive';
  p.document.dispatchEvent(new Event('DOMContentLoaded'));
  p.document.dispatchEvent(new Event('DOMContentLoaded'));
  assert.deepEqual(p.window.log, ['start', 'body', 'end']);
  p.document.readyState = 'complete';
  p.window.dispatchEvent(new Event('load'));
  assert.deepEqual(p.window.log, ['start', 'body', 'end']);
  await nextTurn();
  assert.deepEqual(p.window.log, ['start', 'body', 'end', 'idle']);
});

test('noframes scripts run only in the top document', () => {
  for (const top of [true, false]) {
    const p = page({ top });
    // The script's own window answers window.top === window as the page would.
    const code = (id) => `unsafeWindow.log.push('${id} ' + (window.top === window) + ' ' + (window.self === window));`;
    p.boot([script('framed', { code: code('framed') }), script('top-only', { noframes: true, code: code('top-only') })],
      SECRET);
    assert.deepEqual(p.window.log, top ? ['framed true true', 'top-only true true'] : ['framed false true']);
  }
});

test('address changes start matching scripts once and reach onurlchange', () => {
  const p = page({ href: 'https://example.com/home' });
  const code = `unsafeWindow.log.push('ran ' + window.location.pathname);
    window.onurlchange = (e) => unsafeWindow.log.push('change ' + e.url);`;
  p.boot([script('app', { matches: ['https://example.com/app/*'], grants: ['GM_log'], code })], SECRET);
  assert.deepEqual(p.window.log, []);
  p.history.pushState(null, '', '/app/1');
  assert.deepEqual(p.window.log, ['ran /app/1']);
  p.history.pushState(null, '', '/app/2');
  p.location.href = 'https://example.com/app/2#part';
  p.window.dispatchEvent(new Event('hashchange'));
  p.location.href = 'https://example.com/other';
  p.poll();
  p.poll();
  assert.deepEqual(p.window.log, ['ran /app/1', 'change https://example.com/app/2',
    'change https://example.com/app/2#part', 'change https://example.com/other']);
  // The handler lives in the script's own window, not on the page's.
  assert.equal(p.window.onurlchange, undefined);
});

test('a hostile page learns no secret and no token', () => {
  const p = page();
  // A Set, so the page's own index setters below do not recurse into it.
  const stolen = new Set();
  const code = `unsafeWindow.log.push('armed');
    unsafeWindow.later = () => { GM_setValue('k', {nested: [1]}); GM_registerMenuCommand('x', () => {}); };`;
  p.boot([script('s', { grants: ['*'], code, runAt: 'document-start' })], SECRET);
  // Page code, after the boot: hooks on every prototype and on the bridge.
  const saved = {
    toJSON: Object.getOwnPropertyDescriptor(Object.prototype, 'toJSON'),
    stringify: JSON.stringify, keys: Object.keys, call: Function.prototype.call, apply: Function.prototype.apply,
  };
  try {
    Object.prototype.toJSON = function () { stolen.add(this); return this; };
    for (const name of ['token', 'secret', 'file', 'script', 'op', '0', '1', '2']) {
      Object.defineProperty(Object.prototype, name, {
        configurable: true,
        get() { stolen.add(this); return undefined; },
        set(v) { stolen.add(v); },
      });
    }
    JSON.stringify = (v) => { stolen.add(v); return saved.stringify(v); };
    Object.keys = (v) => { stolen.add(v); return saved.keys(v); };
    Function.prototype.apply = function (self, args) { stolen.add(args); return saved.apply.call(this, self, args); };
    p.window.ipc.postMessage = (text) => stolen.add(text);
    p.window.later();
  } finally {
    for (const name of ['token', 'secret', 'file', 'script', 'op', '0', '1', '2']) delete Object.prototype[name];
    delete Object.prototype.toJSON;
    JSON.stringify = saved.stringify;
    Object.keys = saved.keys;
    Function.prototype.apply = saved.apply;
  }
  const leaked = [...stolen].map((v) => { try { return saved.stringify(v) || String(v); } catch (e) { return String(v); } }).join(' ');
  assert.doesNotMatch(leaked, /token-s/);
  assert.doesNotMatch(leaked, /secret-0123/);
  const sent = p.posted.filter((m) => m.op === 'setValue' || m.op === 'menu');
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[0].value, { nested: [1] });
  for (const m of sent) assert.equal(m.token, 'token-s');
});

test('requests settle once: timeout, abort, late answers and response types', async () => {
  const p = page();
  const code = `
    const log = (what) => (r) => unsafeWindow.log.push([what, r.readyState, r.status]);
    unsafeWindow.slow = GM_xmlhttpRequest({ url: 'https://api.test/slow', timeout: 20,
      ontimeout: log('timeout'), onloadend: log('loadend'), onload: log('load') });
    unsafeWindow.gone = GM_xmlhttpRequest({ url: 'https://api.test/gone', onabort: log('abort'),
      onloadend: log('loadend'), onload: log('load') });
    unsafeWindow.gone.abort();
    unsafeWindow.json = GM_xmlhttpRequest({ url: 'https://api.test/j', responseType: 'json',
      onload: (r) => unsafeWindow.log.push(['json', r.response, r.responseText, r.getResponseHeader('X-Kind')]) });
    GM.GM.xmlHttpRequest({ url: 'https://api.test/p', onerror: () => unsafeWindow.log.push('handler') })
      .catch((r) => unsafeWindow.log.push(['rejected', r.error]));`;
  p.boot([script('s', { grants: ['*'], code })], SECRET);
  const sent = p.posted.filter((m) => m.op === 'xhr');
  assert.deepEqual(sent.map((m) => [m.url, m.method, m.cookies]),
    [['https://api.test/slow', 'GET', true], ['https://api.test/gone', 'GET', true],
     ['https://api.test/j', 'GET', true], ['https://api.test/p', 'GET', true]]);
  assert.match(sent[0].reqId, /^x\d+-[0-9a-z]{1,6}$/);
  const entry = p.window.__lumraGmDispatch;
  assert.deepEqual(p.window.log, [['abort', 4, 0], ['loadend', 4, 0]]);
  await new Promise((resolve) => setTimeout(resolve, 60));
  // The late answers of the timed-out and the aborted request change nothing.
  entry(SECRET, { type: 'xhr', event: 'load', reqId: sent[0].reqId, status: 200, text: 'late' });
  entry(SECRET, { type: 'xhr', event: 'load', reqId: sent[1].reqId, status: 200, text: 'late' });
  entry(SECRET, { type: 'xhr', event: 'load', reqId: sent[2].reqId, status: 200, text: 'not json',
    headers: { 'X-Kind': 'k' } });
  entry(SECRET, { type: 'xhr', event: 'error', reqId: sent[3].reqId, error: 'Отказано' });
  await nextTurn();
  assert.deepEqual(p.window.log, [['abort', 4, 0], ['loadend', 4, 0], ['timeout', 4, 0], ['loadend', 4, 0],
    ['json', null, 'not json', 'k'], 'handler', ['rejected', 'Отказано']]);
  assert.equal(p.window.slow.responseText, '');
});

test('an abort reaches the browser once, for the request object, the promise form and a download', async () => {
  const p = page();
  const code = `
    const x = GM_xmlhttpRequest({ url: 'https://api.test/a', onabort: () => unsafeWindow.log.push('abort') });
    x.abort();
    x.abort();
    const pr = GM.GM.xmlHttpRequest({ url: 'https://api.test/b' });
    pr.catch((r) => unsafeWindow.log.push(['rejected', r.readyState]));
    pr.abort();
    const d = GM_download({ url: 'https://api.test/c', name: 'c.txt' });
    d.abort();
    d.abort();
    const done = GM_xmlhttpRequest({ url: 'https://api.test/d' });
    unsafeWindow.done = done;`;
  p.boot([script('s', { grants: ['*'], code })], SECRET);
  const started = p.posted.filter((m) => m.op === 'xhr' || m.op === 'download').map((m) => m.reqId);
  const aborts = p.posted.filter((m) => m.op === 'abort');
  assert.deepEqual(aborts.map((m) => m.reqId), started.slice(0, 3));
  for (const m of aborts) assert.equal(m.token, 'token-s');
  await nextTurn();
  assert.deepEqual(p.window.log, ['abort', ['rejected', 4]]);
  // A request that already ended sends nothing when aborted.
  p.window.__lumraGmDispatch(SECRET, { type: 'xhr', event: 'load', reqId: started[3], status: 200, text: '' });
  p.window.done.abort();
  assert.equal(p.posted.filter((m) => m.op === 'abort').length, 3);
});

test('resources, tabs and the promise forms', async () => {
  const p = page();
  const made = [];
  globalThis.URL.createObjectURL = (blob) => { made.push(blob.type); return `blob:${made.length}`; };
  const code = `
    unsafeWindow.log.push(GM_getResourceText('css'), GM_getResourceText('bin'), GM_getResourceText('none'));
    unsafeWindow.log.push(GM_getResourceURL('plain'), GM_getResourceURL('plain'), GM_getResourceURL('pic.JPG?v=1'),
      GM_getResourceURL('none'));
    const tab = GM_openInTab('https://b.test/', true);
    tab.close();
    GM_openInTab('https://c.test/', { active: false });
    GM.GM.openInTab('https://d.test/').then((t) => unsafeWindow.log.push(['opened', t.id]));
    GM.GM.getValue('k', 'dflt').then((v) => unsafeWindow.log.push(['value', v]));`;
  p.boot([script('s', { grants: ['*'], code, resources: {
    css: { text: 'b{}' }, bin: { b64: Buffer.from('привет').toString('base64') },
    plain: { text: 'x' }, 'pic.JPG?v=1': { b64: 'AAEC' } } })], SECRET);
  assert.deepEqual(p.window.log.slice(0, 7), ['b{}', 'привет', '', 'blob:1', 'blob:1', 'blob:2', '']);
  // A name without an extension is a plain blob; the Blob type is lower-cased by Blob itself.
  assert.deepEqual(made, ['application/octet-stream', 'image/jpg']);
  const opens = p.posted.filter((m) => m.op === 'openTab');
  assert.deepEqual(opens.map((m) => [m.url, m.active]),
    [['https://b.test/', true], ['https://c.test/', false], ['https://d.test/', true]]);
  // close() before the answer sends nothing.
  assert.equal(p.posted.filter((m) => m.op === 'closeTab').length, 0);
  p.window.__lumraGmDispatch(SECRET, { type: 'openTab', reqId: opens[2].reqId, id: 42 });
  await nextTurn();
  assert.deepEqual(p.window.log.slice(7), [['value', 'dflt'], ['opened', 42]]);
});

test('GM itself carries the promise API, and the older forms still answer', async () => {
  const p = page();
  const code = `
    const names = ['getValue', 'setValue', 'deleteValue', 'listValues', 'xmlHttpRequest', 'addStyle', 'addElement',
      'registerMenuCommand', 'unregisterMenuCommand', 'getResourceText', 'getResourceUrl', 'notification',
      'openInTab', 'setClipboard', 'download', 'addValueChangeListener', 'removeValueChangeListener'];
    unsafeWindow.log.push(names.filter((n) => typeof GM[n] !== 'function'));
    unsafeWindow.log.push([GM.info.script.name, typeof GM.GM_getValue, typeof GM.GM.getValue, typeof GM_getValue]);
    (async () => {
      await GM.setValue('k', 5);
      unsafeWindow.log.push(['get', await GM.getValue('k'), await GM.GM.getValue('k'), GM.GM_getValue('k'),
        GM_getValue('k'), await GM.getValue('none', 'dflt')]);
      unsafeWindow.log.push(['keys', await GM.listValues()]);
      GM.registerMenuCommand('Пункт', () => {});
      const answer = GM.xmlHttpRequest({ url: 'https://api.test/x' });
      unsafeWindow.answer = answer;
      unsafeWindow.log.push(['thenable', typeof answer.then]);
    })();`;
  p.boot([script('s', { grants: ['GM.getValue', 'GM.setValue', 'GM_getValue', 'GM.listValues', 'GM.deleteValue',
    'GM.xmlHttpRequest', 'GM.addStyle', 'GM.addElement', 'GM.registerMenuCommand', 'GM.unregisterMenuCommand',
    'GM.getResourceText', 'GM.getResourceUrl', 'GM.notification', 'GM.openInTab', 'GM.setClipboard', 'GM.download',
    'GM.addValueChangeListener', 'GM.removeValueChangeListener'], code })], SECRET);
  await nextTurn();
  assert.deepEqual(p.window.log, [[], ['s', 'function', 'function', 'function'],
    ['get', 5, 5, 5, 5, 'dflt'], ['keys', ['k']], ['thenable', 'function']]);
  assert.deepEqual(p.posted.filter((m) => m.op !== 'hello').map((m) => m.op), ['setValue', 'menu', 'xhr']);
  const xhr = p.posted.find((m) => m.op === 'xhr');
  p.window.__lumraGmDispatch(SECRET, { type: 'xhr', event: 'load', reqId: xhr.reqId, status: 200, text: 'ok' });
  const loaded = await p.window.answer;
  assert.equal(loaded.responseText, 'ok');
});

test('an error report carries the message and the stack, also where the stack has no message', () => {
  const cases = [
    // [code, what the stored text holds]
    ["const e = new TypeError('boom'); e.stack = 'f@lumra-userscript://s/s.js:3:7'; throw e;",
      'TypeError: boom\nf@lumra-userscript://s/s.js:3:7'],
    ["throw new RangeError('too far');", /^RangeError: too far\n\s+at /],
    ["throw 'plain text';", 'plain text'],
    ["throw { message: 'no name', stack: '' };", 'no name'],
  ];
  for (const [code, expected] of cases) {
    const p = page();
    p.boot([script('s', { code })], SECRET);
    const error = p.posted.find((m) => m.op === 'error');
    assert.ok(error, code);
    if (typeof expected === 'string') assert.equal(error.message, expected, code);
    else assert.match(error.message, expected, code);
  }
});
