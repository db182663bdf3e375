const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const S = require(core('settings_schema.js'));

// The switches the core accepts with "toggle".
const kSwitches = new Set(('addressRow aiOn aiSave anim autoClean bookmarksBar cleanCache cleanCookies cleanHistory closeWarn ' +
  'countdownOn decorSettle energySaver fireworksOn frostOn glow keepPinned lazyTabs minimizeKeepMedia minimizePlaceholder ' +
  'mouseGestures msHoverCards ntpSearchRing ntpSettle panelLeft particlesAutoOptimize particlesFocusDim particlesMixed ' +
  'particlesNewyearChrome particlesNewyearPages particlesPauseBattery particlesPauseMinimized particlesPauseSettings ' +
  'passwordAutofill passwordAutofillSingle passwordBreachCheck passwordGenerator passwordPrivateFill passwordSaveOffer ' +
  'passwordSubdomains plowOn redirectGuard snow tabMetrics toolbarHidden treeGarland treeGifts treeOn treeSnow treeStar ' +
  'userscriptsCatalogSleazy userscriptsCookies userscriptsEnabled userscriptsPrivate warpAuto winterAuto winterOn youtubeBlockAds ' +
  'adblockRulesAuto allowMultiDl bg bkBookmarks bkHistory bkReplace bkSession bkSets bkSettings bkSpaces dlGuard hw memSaver ' +
  'permCam permGeo permMic permNotif protection restore particles').split(' '));

// The keys the core accepts with "set".
const kSetKeys = new Set(('plowOn frostOn winterOn winterAuto ntpSettle countdownOn fireworksOn decorSettle particlesPauseBattery ' +
  'particlesPauseMinimized particlesMixed particlesFocusDim particlesAutoOptimize particlesNewyearPages particlesNewyearChrome ' +
  'bookmarksBar keepPinned energySaver msHoverCards msTipDismissed minimizeKeepMedia minimizePlaceholder userscriptsEnabled ' +
  'userscriptsPrivate userscriptsCookies userscriptsCatalogSleazy idle freezeMinutes discardMinutes memoryPressure maxActiveTabs ' +
  'energyThreshold minimizeMinutes ramLimit autoCleanDays passwordAutolockMin userscriptsMaxStorageMb uiRadius uiOpacity uiBlur ' +
  'particlesCount particlesScale particlesSpeed particlesWind particlesOpacity particlesTurbulence particlesGravity particlesLayers ' +
  'particlesGusts decorThickness decorMelt plowInterval plowSpeed plowSize treeSize treeToys treeWind theme accent accent2 uiFont ' +
  'uiStyle tabShape wallpaper newtabSearchStyle windowMode treePos treeColors particlesDir particlesColorMode particlesColor ' +
  'plowColor particlesNewyearColor winterStart winterEnd userscriptsUpdateMode aiKey aiEndpoint aiModelCustom syncFolder homepage ' +
  'adblockRulesUrl searchEngine particlesType minimizeMode downloadStyle memorySaverMode msMode decorReset particlesReset ' +
  'decorPreset msExceptionAdd msFastAdd msExceptionRemove msFastRemove msResetStats').split(' '));

const kSections = ['search', 'look', 'memory', 'security', 'ads', 'userscripts', 'privacy', 'passwords', 'ai', 'sites', 'sync', 'downloads', 'extra'];

test('sections are the thirteen the core resets, in its order', () => {
  assert.deepEqual(S.sections.map((s) => s.id), kSections);
});

test('every control sends a name or key the core knows', () => {
  for (const c of S.allControls()) {
    if (c.type === 'toggle') assert.ok(kSwitches.has(c.name), 'unknown switch ' + c.name);
    else if (c.type === 'list') assert.ok(kSetKeys.has(c.add) && kSetKeys.has(c.remove), c.label);
    else if (c.type === 'action') assert.ok(c.cmd.cmd !== 'set' || kSetKeys.has(c.cmd.key), c.label);
    else if (c.type === 'looks') assert.equal(c.section, 'look');
    else assert.ok(kSetKeys.has(c.key), 'unknown key ' + c.key);
  }
});

test('every switch but snow and the adult catalog is on the panel, each once', () => {
  const names = S.allControls().filter((c) => c.type === 'toggle').map((c) => c.name);
  assert.equal(new Set(names).size, names.length);
  const missing = [...kSwitches].filter((n) => !names.includes(n));
  assert.deepEqual(missing.sort(), ['snow', 'userscriptsCatalogSleazy']);
});

test('every settable value is on the panel', () => {
  const sent = new Set();
  for (const c of S.allControls()) {
    if (c.key) sent.add(c.key);
    if (c.type === 'toggle') sent.add(c.name);
    if (c.type === 'list') { sent.add(c.add); sent.add(c.remove); }
    if (c.type === 'action' && c.cmd.key) sent.add(c.cmd.key);
  }
  // msMode is an alias of memorySaverMode; the adult catalog switch stays hidden.
  const missing = [...kSetKeys].filter((k) => !sent.has(k) && k !== 'msMode' && k !== 'userscriptsCatalogSleazy');
  assert.deepEqual(missing, []);
});

test('controls read their current value from the view model', () => {
  const state = { adblockRules: { auto: true, url: 'https://r/' }, particles: false, snow: true, restoreSession: true };
  const find = (pred) => S.allControls().find(pred);
  assert.equal(S.toggleValue(state, find((c) => c.name === 'adblockRulesAuto')), true);
  assert.equal(S.toggleValue(state, find((c) => c.name === 'particles')), true);
  assert.equal(S.toggleValue(state, find((c) => c.name === 'restore')), true);
  assert.equal(S.toggleValue({}, find((c) => c.name === 'restore')), false);
  assert.equal(S.readPath(state, find((c) => c.key === 'adblockRulesUrl').vm), 'https://r/');
  assert.equal(S.readPath({ a: null }, 'a.b'), undefined);
});

test('commands for new values', () => {
  const find = (key) => S.allControls().find((c) => c.key === key);
  assert.deepEqual(S.commandFor(find('particlesCount'), '250'), { cmd: 'set', key: 'particlesCount', value: 250 });
  // An emptied field reads as 0; unreadable text goes as it is and the core stores the fallback.
  assert.deepEqual(S.commandFor(find('maxActiveTabs'), ''), { cmd: 'set', key: 'maxActiveTabs', value: 0 });
  assert.deepEqual(S.commandFor(find('ramLimit'), 'abc'), { cmd: 'set', key: 'ramLimit', value: 'abc' });
  assert.deepEqual(S.commandFor(find('particlesLayers'), '3'), { cmd: 'set', key: 'particlesLayers', value: 3 });
  assert.deepEqual(S.commandFor(find('theme'), 'light'), { cmd: 'set', key: 'theme', value: 'light' });
  assert.deepEqual(S.commandFor(find('msTipDismissed'), true), { cmd: 'set', key: 'msTipDismissed', value: true });
  assert.deepEqual(S.commandFor(S.allControls().find((c) => c.name === 'hw')), { cmd: 'toggle', name: 'hw' });
});

test('search narrows the panel to matching controls', () => {
  const hits = S.filterSections('ёлка');
  assert.deepEqual(hits.map((s) => s.id), ['look']);
  assert.ok(hits[0].groups.every((g) => g.controls.every((c) => c.label.toLowerCase().includes('ёлка'))));
  assert.equal(S.filterSections('').length, 13);
  assert.deepEqual(S.filterSections('пароли').map((s) => s.id), ['passwords']);
});
