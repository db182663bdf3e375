// A realistic view model and a small stand-in for the core, so the page can
// be looked at and clicked through outside the program. Query parameters:
// preset (chrome|helium|firefox|apple|lumra), theme (light|dark|amoled),
// panel (a panel name), menu (ctx|tab|bm), type (text typed in the address
// field), status (a notice text), bookmarksBar (0|1), vm (JSON merged into
// the sample).
(function () {
  'use strict';
  const q = new URLSearchParams(location.search);
  const log = [];
  window.__devLog = log;
  const now = Math.floor(Date.now() / 1000);

  const tabs = [
    { id: 1, title: 'Почта', url: 'https://mail.example.ru/inbox', pinned: true, favicon: '' },
    { id: 2, title: 'Музыка', url: 'https://music.example.com/', pinned: true, favicon: '' },
    { id: 3, title: 'Документация WebKitGTK — Справочник API', url: 'https://webkitgtk.org/reference/webkit2gtk/stable/', group: 'Работа' },
    { id: 4, title: 'Сборка проекта: отчёт CI #4812', url: 'https://ci.example.org/builds/4812', group: 'Работа', loading: true },
    { id: 5, title: 'Прогноз погоды на неделю — Москва', url: 'https://weather.example.ru/moscow', active: true },
    { id: 6, title: 'Рецепт борща с пампушками', url: 'https://food.example.ru/borsch', sleeping: true, wid: false, private: 184.3 },
    { id: 7, title: 'Новости технологий', url: 'https://news.example.com/tech', muted: true },
    { id: 8, title: '', url: 'lumra://newtab', incognito: true },
  ].map((t) => Object.assign({ active: false, loading: false, pinned: false, incognito: false, muted: false, sleeping: false,
    frozen: false, wid: true, msBlock: '', canDiscard: true, favicon: '', scrollY: 0, group: '', heap: null, private: null, cpu: null,
    pid: 0, idle: 0, discardable: true, split: null }, t));

  const bookmarks = [
    { url: 'https://ru.wikipedia.org/', title: 'Википедия' },
    { url: 'https://github.com/', title: 'GitHub' },
    { url: 'https://mail.example.ru/inbox', title: 'Почта' },
    { url: 'https://maps.example.com/', title: 'Карты' },
    { url: 'https://translate.example.com/', title: 'Переводчик' },
    { url: 'https://news.example.com/tech', title: 'Новости технологий' },
    { url: 'https://docs.example.org/cpp/', title: 'Справочник C++' },
    { url: 'https://weather.example.ru/moscow', title: 'Погода' },
  ];

  const history = [];
  const sites = [
    ['https://weather.example.ru/moscow', 'Прогноз погоды на неделю — Москва'],
    ['https://webkitgtk.org/reference/webkit2gtk/stable/', 'Документация WebKitGTK — Справочник API'],
    ['https://ru.wikipedia.org/wiki/Браузер', 'Браузер — Википедия'],
    ['https://wiki.example.org/Weather_forecasting', 'Weather forecasting'],
    ['https://food.example.ru/borsch', 'Рецепт борща с пампушками'],
    ['https://news.example.com/tech', 'Новости технологий'],
    ['https://github.com/lumra/issues', 'Issues · LUMRA'],
    ['https://ci.example.org/builds/4812', 'Сборка проекта: отчёт CI #4812'],
  ];
  for (let i = 0; i < 40; i++) {
    const [url, title] = sites[i % sites.length];
    history.push({ url, title, ts: now - (40 - i) * 5400 });
  }

  const downloads = [
    { id: 1, name: 'lumra-1.3.2-linux.tar.gz', url: 'https://dl.example.org/lumra-1.3.2-linux.tar.gz', path: '/home/u/Загрузки/lumra-1.3.2-linux.tar.gz', bytes: 48234496, total: 91226112, speed: 3250000, state: 'progress', reason: '', created: now - 30, finished: 0 },
    { id: 2, name: 'Отчёт за квартал.pdf', url: 'https://files.example.ru/report.pdf', path: '/home/u/Загрузки/Отчёт за квартал.pdf', bytes: 2411520, total: 2411520, speed: 0, state: 'completed', reason: '', created: now - 4000, finished: now - 3990 },
    { id: 3, name: 'setup.exe', url: 'http://cheap-soft.example.net/setup.exe', path: '', bytes: 0, total: -1, speed: 0, state: 'blocked', reason: 'исполняемый файл с сайта без HTTPS', created: now - 600, finished: 0 },
    { id: 4, name: 'photos.zip', url: 'https://cloud.example.com/photos.zip', path: '', bytes: 10485760, total: 73400320, speed: 0, state: 'paused', reason: '', created: now - 900, finished: 0 },
  ];

  const preset = q.get('preset') || 'lumra';
  const vm = {
    tabs, bookmarks, history, downloads,
    url: 'https://weather.example.ru/moscow', title: 'Прогноз погоды на неделю — Москва', canBack: true, canForward: false, loading: false,
    bookmarked: true, incognito: false, muted: false, blocked: 37, siteBlocked: 5, pane: 0,
    security: { level: 'ok', label: 'Защита включена, соединение HTTPS', host: 'weather.example.ru', https: true, protected: true, internal: false, warning: null, youtube: true, youtubeHost: false, perms: { notif: false, geo: false, cam: false, mic: false } },
    panel: q.get('panel') || null, tabMenu: null, status: q.get('status') || '', maximized: false, minimized: false, fullscreen: false,
    uiStyle: preset, theme: q.get('theme') || 'dark', accent: '#7c6cff', accent2: '#22d3ee', tabShape: 'rounded', uiRadius: 10, uiFont: 'segoe',
    bookmarksBar: q.get('bookmarksBar') !== '0', toolbarHidden: false, addressRow: false, panelLeft: false, zoom: 1,
    closedTabs: [{ idx: 2, title: 'Расписание электричек', url: 'https://trains.example.ru/', incognito: false, group: '' },
      { idx: 1, title: 'Карты', url: 'https://maps.example.com/', incognito: false, group: '' }],
    collapsedGroups: [], dlActive: 3, recovery: 6, appVersion: '1.3.2', brand: 'LUMRA', updateChecking: false,
    updateText: 'Версия 1.3.2 — последняя', updateNotes: '', updateReady: false, startupMs: 412, profileName: 'Профиль 1', profileId: 'default',
    searchEngine: 'ddg', newtabSearchStyle: 'lumra', homepage: 'lumra://newtab', restoreSession: true, closeWarn: true,
    memorySaver: true, memorySaverMode: 'balanced', freezeSetting: 5, discardSetting: 30, memoryPressure: 12, maxActiveTabs: 0, ramLimit: 2048,
    idleMinutes: 30, keepPinned: true, msHoverCards: true, msTipDismissed: false, msExceptions: ['mail.example.ru', 'music.example.com'], msFast: [],
    energySaver: true, energyThreshold: 20, minimizeMode: 'instant', minimizeMinutes: 5, minimizeKeepMedia: true, minimizePlaceholder: true,
    hwAccel: true, bgLimit: true, mouseGestures: false, protectionOn: true, redirectGuard: true, downloadGuard: true, tabMetrics: false, lazyTabs: true,
    usage: [{ host: 'video.example', bytes: 48000000, kinds: ['cache', 'storage'] }, { host: 'mail.example', bytes: 0, kinds: ['cookies'] }],
    cleanSize: 734003200, lastClean: now - 3 * 86400,
    youtubeBlockAds: true, adblockRules: { auto: true, url: '', version: '2026.12', updated: now - 86400, lastCheck: 0, lastError: '', path: '', hash: '', hosts: 1200, cosmetic: 300 },
    userscriptsEnabled: true, userscriptsPrivate: false, userscriptsCookies: false, userscriptsUpdateMode: 'ask', userscriptsMaxStorageMb: 10,
    permNotifications: false, permGeolocation: false, permCamera: false, permMicrophone: false, cleanHistory: true, cleanCache: true, cleanCookies: false,
    autoClean: false, autoCleanDays: 7, bkBookmarks: true, bkSettings: true, bkHistory: false, bkSession: true, bkSpaces: true, bkSets: true, bkReplace: false,
    passwordSaveOffer: true, passwordAutofill: true, passwordAutofillSingle: false, passwordSubdomains: false, passwordGenerator: true,
    passwordPrivateFill: false, passwordBreachCheck: true, passwordAutolockMin: 10, aiOn: true, aiSave: true, aiEndpoint: '', aiKeySet: false, aiModelCustom: '',
    warpAuto: false, syncFolder: '', downloadStyle: 'panel', allowMultiDownloads: false, wallpaper: 'aurora', windowMode: 'normal', uiOpacity: 100, uiBlur: 0,
    glow: true, anim: true, particles: true, snow: false, particlesType: 'stars', particlesCount: 60, particlesColorMode: 'auto', particlesColor: 'auto',
    particlesMixed: true, particlesScale: 100, particlesSpeed: 100, particlesWind: 0, particlesDir: 'auto', particlesOpacity: 100, particlesTurbulence: 35,
    particlesGravity: 55, particlesLayers: 4, particlesGusts: 35, particlesFocusDim: true, particlesPauseMinimized: true, particlesPauseBattery: true,
    particlesPauseSettings: false, particlesAutoOptimize: false, particlesNewyearColor: '#ff5f6d', particlesNewyearPages: false, particlesNewyearChrome: false,
    winterAuto: true, winterOn: false, winterStart: '12-01', winterEnd: '01-14', decorSettle: true, decorThickness: 3, decorMelt: 20, plowOn: true,
    plowInterval: 90, plowSpeed: 100, plowSize: 100, plowColor: 'auto', treeOn: false, treePos: 'right', treeSize: 100, treeToys: 12, treeWind: 35,
    treeColors: 'multi', treeSnow: true, treeStar: true, treeGifts: true, treeGarland: true, countdownOn: true, frostOn: false, fireworksOn: true,
    ntpSettle: true, ntpSearchRing: true,
    aiModel: 'GPT-OSS 20B Fast', aiBusy: false, aiError: '', aiContextChars: 1834,
    aiMessages: [{ role: 'user', content: 'Коротко: о чём эта страница?' },
      { role: 'assistant', content: 'Прогноз погоды в Москве на неделю: до среды сухо, +3…+6, с четверга дожди и ветер до 12 м/с.' }],
  };
  if (preset === 'helium') { vm.uiStyle = 'helium'; }
  // vm={"addressRow":true} merges more members into the sample.
  if (q.get('vm')) Object.assign(vm, JSON.parse(q.get('vm')));

  // The stand-in core: enough of the commands to click through the page.
  function handle(msg) {
    const tabsNow = vm.tabs;
    const push = (extra) => { window.render(Object.assign({}, vm, extra || {})); };
    switch (msg.cmd) {
      case 'panel': vm.panel = msg.name && msg.name !== vm.panel ? msg.name : null; vm.tabMenu = null; push(); break;
      case 'selectTab': tabsNow.forEach((t) => { t.active = t.id === msg.id; }); push(); break;
      case 'newTab': tabsNow.forEach((t) => { t.active = false; });
        tabsNow.push(Object.assign({}, tabsNow[7], { id: Date.now() % 100000, incognito: false, url: msg.url || 'lumra://newtab', active: true, title: '' })); push(); break;
      case 'closeTab': { const i = tabsNow.findIndex((t) => t.id === msg.id); if (i >= 0) tabsNow.splice(i, 1); if (!tabsNow.some((t) => t.active) && tabsNow.length) tabsNow[Math.min(i, tabsNow.length - 1)].active = true; push(); break; }
      case 'tabMenu': vm.tabMenu = msg.id; push(); break;
      case 'tabMenuClose': vm.tabMenu = null; push(); break;
      case 'bookmark': vm.bookmarked = !vm.bookmarked; push(); break;
      case 'toggle': if (msg.name === 'bookmarksBar') { vm.bookmarksBar = !vm.bookmarksBar; vm.chromeBookmarks = undefined; } push(); break;
      case 'navigate': vm.url = msg.text; push(); break;
      default: break;
    }
  }

  window.ipc = {
    postMessage(text) {
      const msg = JSON.parse(text);
      log.push(msg);
      const out = document.getElementById('dev-log');
      if (out) out.textContent = log.slice(-8).map((m) => JSON.stringify(m)).join('\n');
      if (q.get('live') !== '0') setTimeout(() => handle(msg), 0);
    },
  };

  // The screenshot tool resizes the window after load, which would close the
  // page menu as a real resize does; screenshots keep it.
  if (q.get('shot')) window.addEventListener('resize', (e) => e.stopImmediatePropagation());

  window.addEventListener('load', () => {
    if (q.get('shot')) document.body.classList.add('shot');
    window.render(vm);
    const menu = q.get('menu');
    // A window resize closes the page menu, and the screenshot tool resizes
    // the window after load: open it a little later.
    setTimeout(() => openMenus(menu), 300);
  });

  function openMenus(menu) {
    if (menu === 'ctx') window.__lumraCtxOpen({ back: true, forward: false, editable: false, engine: 'ddg', engineName: 'DuckDuckGo', kind: 0, link: 'https://news.example.com/tech/article-1', page: vm.url, paste: true, sel: '', src: '', tab: 5, x: 620, y: 330 });
    if (menu === 'sel') window.__lumraCtxOpen({ back: true, forward: false, editable: false, engine: 'ddg', engineName: 'DuckDuckGo', kind: 2, link: '', page: vm.url, paste: false, sel: 'температура воздуха в выходные дни по области', src: '', tab: 5, x: 700, y: 400 });
    if (menu === 'tab') { window.render({ tabMenu: 3 }); }
    if (menu === 'site') document.querySelector('.sec').click();
    if (menu === 'card') document.querySelector('.tab[data-id="6"]').dispatchEvent(new MouseEvent('mouseenter'));
    const typed = q.get('type');
    if (typed) {
      window.focusBar();
      const input = document.querySelector('.address');
      input.value = typed;
      input.dispatchEvent(new Event('input'));
    }
  }
})();
