// The settings panel as data: sections (the ids the core resets), groups
// and controls. A "toggle" control sends {cmd:"toggle", name}; every other
// control sends {cmd:"set", key, value}. `vm` names the view-model member
// that shows the current value (a dotted path for nested members).
(function (exports) {
  'use strict';

  const T = (name, label, vm, hint) => ({ type: 'toggle', name, label, vm: vm || name, hint });
  const B = (key, label, vm, hint) => ({ type: 'bool', key, label, vm: vm || key, hint });
  const S = (key, label, options, vm) => ({ type: 'select', key, label, options, vm: vm || key });
  const N = (key, label, min, max, unit, vm, step) => ({ type: 'number', key, label, min, max, unit, vm: vm || key, step: step || 1 });
  const R = (key, label, min, max, unit, vm) => ({ type: 'range', key, label, min, max, unit, vm: vm || key });
  const X = (key, label, placeholder, vm) => ({ type: 'text', key, label, placeholder, vm: vm || key });
  const C = (key, label, vm) => ({ type: 'color', key, label, vm: vm || key });
  const A = (label, cmd, danger) => ({ type: 'action', label, cmd, danger: !!danger });
  const L = (label, add, remove, vm, placeholder) => ({ type: 'list', label, add, remove, vm, placeholder });

  const onOff = [['auto', 'Авто']];

  const sections = [
    { id: 'search', name: 'Поиск и старт', icon: 'search', groups: [
      { title: 'Поиск', controls: [
        S('searchEngine', 'Поисковая система', [['google', 'Google'], ['ddg', 'DuckDuckGo'], ['own', 'LUMRA']]),
        S('newtabSearchStyle', 'Поле поиска на новой вкладке', [['chrome', 'Chrome'], ['firefox', 'Firefox'], ['lumra', 'LUMRA']]),
      ] },
      { title: 'Запуск', controls: [
        X('homepage', 'Стартовая страница', 'lumra://newtab'),
        T('restore', 'Восстанавливать вкладки при запуске', 'restoreSession'),
        T('closeWarn', 'Спрашивать перед закрытием нескольких вкладок'),
      ] },
    ] },
    { id: 'look', name: 'Внешний вид', icon: 'palette', groups: [
      // Presets, saved looks and theme files: commands of their own, not settings.
      { title: 'Пресеты и сохранённые оформления', controls: [{ type: 'looks', label: 'Оформления' }] },
      { title: 'Тема и стиль', controls: [
        S('theme', 'Тема', [['light', 'Светлая'], ['dark', 'Тёмная'], ['amoled', 'Чёрная (AMOLED)']]),
        S('uiStyle', 'Стиль интерфейса', [['chrome', 'Chrome'], ['helium', 'Helium'], ['firefox', 'Firefox'], ['apple', 'Apple'], ['lumra', 'LUMRA']]),
        C('accent', 'Основной цвет'),
        C('accent2', 'Второй цвет'),
        S('tabShape', 'Форма вкладок', [['rounded', 'Скруглённые'], ['pill', 'Капсулы'], ['square', 'Прямые']]),
        R('uiRadius', 'Скругление углов', 0, 18, 'пикс.'),
        S('uiFont', 'Шрифт', [['segoe', 'Segoe UI'], ['system', 'Системный'], ['arial', 'Arial'], ['georgia', 'Georgia'], ['consolas', 'Consolas']]),
        R('uiOpacity', 'Непрозрачность панелей', 60, 100, '%'),
        R('uiBlur', 'Размытие под панелями', 0, 24, 'пикс.'),
        S('wallpaper', 'Фон новой вкладки', [['none', 'Нет'], ['grid', 'Сетка'], ['dots', 'Точки'], ['soft', 'Мягкий'], ['lumra', 'LUMRA'],
          ['solid', 'Сплошной'], ['paper', 'Бумага'], ['dunes', 'Дюны'], ['waves', 'Волны'], ['space', 'Космос'], ['aurora', 'Сияние'],
          ['chrome', 'Chrome'], ['sunset', 'Закат'], ['forest', 'Лес'], ['shapes', 'Фигуры'], ['firefox', 'Firefox'], ['gradient', 'Градиент'],
          ['mountains', 'Горы']]),
        T('glow', 'Свечение акцентов'),
        T('anim', 'Анимации интерфейса'),
      ] },
      { title: 'Панели и окно', controls: [
        T('bookmarksBar', 'Панель закладок'),
        T('toolbarHidden', 'Скрыть панель инструментов'),
        T('addressRow', 'Адресная строка отдельным рядом'),
        T('panelLeft', 'Боковые панели слева'),
        S('windowMode', 'Окно при запуске', [['normal', 'Обычное'], ['maximized', 'Развёрнутое'], ['fullscreen', 'Во весь экран']]),
      ] },
      { title: 'Частицы на новой вкладке', controls: [
        T('particles', 'Частицы', 'particles'),
        S('particlesType', 'Вид', [['snow', 'Снег'], ['rain', 'Дождь'], ['dust', 'Пыль'], ['stars', 'Звёзды'], ['leaves', 'Листья'],
          ['sakura', 'Сакура'], ['sparks', 'Искры'], ['firefly', 'Светлячки'], ['bubbles', 'Пузыри'], ['newyear', 'Новогодние'], ['confetti', 'Конфетти']]),
        N('particlesCount', 'Количество', 10, 5000, ''),
        S('particlesColorMode', 'Цвет', [['auto', 'Авто'], ['theme', 'По теме'], ['single', 'Один цвет'], ['rainbow', 'Радуга']]),
        X('particlesColor', 'Свой цвет', 'auto или #rrggbb'),
        T('particlesMixed', 'Смешанные размеры'),
        R('particlesScale', 'Размер', 40, 200, '%'),
        R('particlesSpeed', 'Скорость', 20, 200, '%'),
        R('particlesWind', 'Ветер', -100, 100, ''),
        S('particlesDir', 'Направление', [['auto', 'Авто'], ['up', 'Вверх'], ['down', 'Вниз']]),
        R('particlesOpacity', 'Непрозрачность', 20, 100, '%'),
        R('particlesTurbulence', 'Завихрения', 0, 100, ''),
        R('particlesGravity', 'Тяжесть', 0, 100, ''),
        S('particlesLayers', 'Слои', [[3, '3'], [4, '4']]),
        R('particlesGusts', 'Порывы', 0, 100, ''),
        T('particlesFocusDim', 'Приглушать при видео во весь экран'),
        T('particlesPauseMinimized', 'Пауза в свёрнутом окне'),
        T('particlesPauseBattery', 'Пауза от батареи'),
        T('particlesPauseSettings', 'Пауза при открытых настройках'),
        T('particlesAutoOptimize', 'Автоматически облегчать'),
        C('particlesNewyearColor', 'Цвет новогодних частиц'),
        T('particlesNewyearPages', 'Новогодние частицы на страницах'),
        T('particlesNewyearChrome', 'Новогодние частицы в панелях'),
        A('Сбросить частицы', { cmd: 'set', key: 'particlesReset', value: true }),
      ] },
      { title: 'Зима и праздники', controls: [
        S('decorPreset', 'Готовый набор', [['custom', 'Свой'], ['newyear', 'Новый год'], ['blizzard', 'Метель'], ['quiet-snow', 'Тихий снег'],
          ['autumn', 'Осень'], ['sakura', 'Сакура'], ['fireflies', 'Светлячки']], '-'),
        T('winterAuto', 'Зимнее оформление по датам'),
        T('winterOn', 'Зимнее оформление сейчас'),
        X('winterStart', 'Начало зимы', 'ММ-ДД'),
        X('winterEnd', 'Конец зимы', 'ММ-ДД'),
        T('decorSettle', 'Снег оседает на панелях'),
        R('decorThickness', 'Толщина снега', 1, 6, ''),
        R('decorMelt', 'Таяние', 0, 100, '%'),
        T('plowOn', 'Снегоуборщик'),
        N('plowInterval', 'Снегоуборщик: интервал', 20, 600, 'с'),
        R('plowSpeed', 'Снегоуборщик: скорость', 50, 200, '%'),
        R('plowSize', 'Снегоуборщик: размер', 60, 140, '%'),
        X('plowColor', 'Снегоуборщик: цвет', 'auto или #rrggbb'),
        T('treeOn', 'Ёлка'),
        S('treePos', 'Ёлка: сторона', [['right', 'Справа'], ['left', 'Слева']]),
        R('treeSize', 'Ёлка: размер', 60, 160, '%'),
        R('treeToys', 'Ёлка: игрушки', 0, 24, ''),
        R('treeWind', 'Ёлка: ветер', 0, 100, ''),
        S('treeColors', 'Ёлка: цвета', [['multi', 'Разноцветные'], ['warm', 'Тёплые'], ['cold', 'Холодные']]),
        T('treeSnow', 'Ёлка: снег'),
        T('treeStar', 'Ёлка: звезда'),
        T('treeGifts', 'Ёлка: подарки'),
        T('treeGarland', 'Ёлка: гирлянда'),
        T('countdownOn', 'Отсчёт до Нового года'),
        T('frostOn', 'Иней по краям'),
        T('fireworksOn', 'Салют в полночь'),
        T('ntpSettle', 'Снег оседает на новой вкладке'),
        T('ntpSearchRing', 'Подсветка поля поиска'),
        A('Сбросить зимние украшения', { cmd: 'set', key: 'decorReset', value: true }),
      ] },
    ] },
    { id: 'memory', name: 'Память и вкладки', icon: 'memory', groups: [
      { title: 'Memory Saver', controls: [
        T('memSaver', 'Выгружать неактивные вкладки', 'memorySaver'),
        S('memorySaverMode', 'Режим', [['off', 'Выключен'], ['balanced', 'Сбалансированный'], ['moderate', 'Умеренный'], ['max', 'Максимальный'],
          ['auto', 'Авто'], ['custom', 'Свои пороги']]),
        N('freezeMinutes', 'Заморозка через', 1, 1440, 'мин', 'freezeSetting'),
        N('discardMinutes', 'Выгрузка через', 1, 1440, 'мин', 'discardSetting'),
        R('memoryPressure', 'Порог свободной памяти', 3, 50, '%'),
        N('maxActiveTabs', 'Активных вкладок не больше (0 — без ограничения)', 0, 200, ''),
        N('ramLimit', 'Предел памяти (0 — без предела)', 0, 16384, 'МБ'),
        N('idle', 'Вкладка считается неактивной через', 0, 240, 'мин', 'idleMinutes'),
        T('keepPinned', 'Не выгружать закреплённые вкладки'),
        T('msHoverCards', 'Показывать память в карточках вкладок'),
        B('msTipDismissed', 'Не показывать подсказку Memory Saver'),
        L('Сайты, которые всегда активны', 'msExceptionAdd', 'msExceptionRemove', 'msExceptions', 'example.com'),
        L('Сайты, которые выгружаются быстрее', 'msFastAdd', 'msFastRemove', 'msFast', 'example.com'),
        A('Применить рекомендуемый режим', { cmd: 'msApplyRec' }),
        A('Сбросить статистику', { cmd: 'set', key: 'msResetStats', value: true }),
      ] },
      { title: 'Энергия и свёрнутое окно', controls: [
        T('energySaver', 'Экономия энергии от батареи'),
        R('energyThreshold', 'Заряд, ниже которого экономить', 5, 50, '%'),
        S('minimizeMode', 'Свёрнутое окно', [['instant', 'Сразу'], ['save', 'Экономно'], ['max', 'Максимально']]),
        N('minimizeMinutes', 'Действие через', 1, 120, 'мин'),
        T('minimizeKeepMedia', 'Не трогать вкладки со звуком'),
        T('minimizePlaceholder', 'Показывать прежнюю страницу, пока новая грузится'),
      ] },
      { title: 'Система', controls: [
        T('hw', 'Аппаратное ускорение', 'hwAccel', 'Применится после перезапуска браузера.'),
        T('bg', 'Ограничивать фоновые вкладки', 'bgLimit', 'Применится после перезапуска браузера.'),
        T('mouseGestures', 'Жесты мышью'),
      ] },
    ] },
    { id: 'security', name: 'Безопасность', icon: 'shield', groups: [
      { title: 'Защита', controls: [
        T('protection', 'Защита от рекламы и трекеров', 'protectionOn'),
        T('redirectGuard', 'Предупреждать о подозрительных переходах'),
        T('dlGuard', 'Придерживать опасные загрузки', 'downloadGuard'),
        T('tabMetrics', 'Оценка памяти по вкладкам'),
        T('lazyTabs', 'Загружать фоновые вкладки при выборе'),
      ] },
    ] },
    { id: 'ads', name: 'Реклама', icon: 'block', groups: [
      { title: 'Блокировка рекламы', controls: [
        T('youtubeBlockAds', 'Блокировать рекламу на YouTube'),
        T('adblockRulesAuto', 'Автообновление правил', 'adblockRules.auto'),
        X('adblockRulesUrl', 'Источник правил', 'https://…', 'adblockRules.url'),
        A('Проверить обновление правил', { cmd: 'adblockCheck' }),
        A('Загрузить EasyList', { cmd: 'adblockEasyList' }),
        A('Импортировать список EasyList / uBlock…', { cmd: 'adblockImport' }),
        A('Сохранить отчёт о блокировке', { cmd: 'adblockReport' }),
      ] },
    ] },
    { id: 'userscripts', name: 'Скрипты и расширения', icon: 'code', groups: [
      { title: 'Пользовательские скрипты', controls: [
        T('userscriptsEnabled', 'Пользовательские скрипты'),
        T('userscriptsPrivate', 'Запускать в приватных вкладках'),
        T('userscriptsCookies', 'Разрешать скриптам доступ к cookie'),
        S('userscriptsUpdateMode', 'Обновления скриптов', [['ask', 'Спрашивать'], ['auto', 'Автоматически'], ['off', 'Не проверять']]),
        N('userscriptsMaxStorageMb', 'Хранилище одного скрипта', 1, 50, 'МБ'),
        A('Открыть папку скриптов', { cmd: 'userscripts' }),
      ] },
    ] },
    { id: 'privacy', name: 'Приватность', icon: 'lock', groups: [
      { title: 'Разрешения сайтов по умолчанию', controls: [
        T('permNotif', 'Уведомления', 'permNotifications'),
        T('permGeo', 'Местоположение', 'permGeolocation'),
        T('permCam', 'Камера', 'permCamera'),
        T('permMic', 'Микрофон', 'permMicrophone'),
      ] },
      { title: 'Очистка данных', controls: [
        T('cleanHistory', 'Очищать историю'),
        T('cleanCache', 'Очищать кэш'),
        T('cleanCookies', 'Очищать cookie'),
        T('autoClean', 'Очищать автоматически'),
        N('autoCleanDays', 'Раз в', 1, 90, 'дн.'),
        A('Очистить выбранное сейчас', { cmd: 'cleanNow' }, true),
        A('Очистить историю сейчас', { cmd: 'clear', what: 'history' }, true),
        A('Очистить кэш', { cmd: 'clear', what: 'cache' }),
        A('Удалить cookies', { cmd: 'clear', what: 'cookies' }, true),
        A('Очистить историю, кэш и cookies', { cmd: 'clear', what: 'all' }, true),
      ] },
      { title: 'Резервная копия', controls: [
        T('bkBookmarks', 'Закладки'),
        T('bkSettings', 'Настройки'),
        T('bkHistory', 'История'),
        T('bkSession', 'Открытые вкладки'),
        T('bkSpaces', 'Рабочие пространства'),
        T('bkSets', 'Наборы вкладок'),
        T('bkReplace', 'При восстановлении заменять текущие данные'),
        A('Сохранить копию…', { cmd: 'backupExport' }),
        A('Восстановить из копии…', { cmd: 'backupImport' }),
      ] },
    ] },
    { id: 'passwords', name: 'Пароли', icon: 'key', groups: [
      { title: 'Менеджер паролей', controls: [
        T('passwordSaveOffer', 'Предлагать сохранить пароль'),
        T('passwordAutofill', 'Подставлять сохранённые пароли'),
        T('passwordAutofillSingle', 'Подставлять сразу, если подходит один'),
        T('passwordSubdomains', 'Учитывать поддомены'),
        T('passwordGenerator', 'Предлагать надёжный пароль'),
        T('passwordPrivateFill', 'Подставлять в приватных вкладках'),
        T('passwordBreachCheck', 'Проверять пароли на утечки'),
        N('passwordAutolockMin', 'Закрывать хранилище через (0 — никогда)', 0, 120, 'мин'),
      ] },
    ] },
    { id: 'ai', name: 'LUMRA AI', icon: 'spark', groups: [
      { title: 'Помощник', controls: [
        T('aiOn', 'LUMRA AI'),
        T('aiSave', 'Сохранять переписку'),
        X('aiEndpoint', 'Адрес сервиса (OpenAI-совместимый)', 'https://…/v1/chat/completions'),
        { type: 'secret', key: 'aiKey', label: 'Ключ доступа', vm: 'aiKeySet' },
        X('aiModelCustom', 'Модель', 'по умолчанию'),
      ] },
    ] },
    { id: 'sites', name: 'Сайты и система', icon: 'globe', groups: [
      { title: 'Сеть', controls: [
        T('warpAuto', 'Подключать WARP при запуске'),
      ] },
    ] },
    { id: 'sync', name: 'Синхронизация', icon: 'sync', groups: [
      { title: 'Папка синхронизации', controls: [
        X('syncFolder', 'Папка', 'не выбрана'),
        A('Выбрать папку…', { cmd: 'syncPick' }),
        A('Синхронизировать сейчас', { cmd: 'syncNow' }),
      ] },
    ] },
    { id: 'downloads', name: 'Загрузки', icon: 'download', groups: [
      { title: 'Загрузки', controls: [
        S('downloadStyle', 'Как показывать загрузки', [['panel', 'Боковая панель'], ['bubble', 'Полоса внизу окна']]),
        T('allowMultiDl', 'Разрешать сайтам скачивать несколько файлов', 'allowMultiDownloads'),
        A('Открыть папку загрузок', { cmd: 'dlFolder' }),
      ] },
    ] },
    { id: 'extra', name: 'Прочее', icon: 'more', groups: [
      { title: 'Сброс', controls: [
        A('Сбросить все настройки', { cmd: 'reset' }, true),
      ] },
    ] },
  ];

  // Value of a dotted view-model path ("adblockRules.auto").
  function readPath(state, path) {
    let v = state;
    for (const part of String(path).split('.')) {
      if (v === null || typeof v !== 'object') return undefined;
      v = v[part];
    }
    return v;
  }

  // Whether a toggle control shows as on.
  function toggleValue(state, control) {
    if (control.name === 'particles') return state.particles === true || state.snow === true;
    return readPath(state, control.vm) === true;
  }

  // The command a control sends for a new value (toggles ignore it).
  function commandFor(control, value) {
    switch (control.type) {
      case 'toggle': return { cmd: 'toggle', name: control.name };
      case 'bool': return { cmd: 'set', key: control.key, value: value === true };
      case 'number':
      case 'range': {
        const n = typeof value === 'number' ? value : Number(String(value).trim());
        // An unreadable field goes as text; the core then stores the
        // setting's own fallback (an emptied field reads as 0).
        return { cmd: 'set', key: control.key, value: Number.isFinite(n) ? Math.round(n) : String(value) };
      }
      case 'select': {
        const hit = control.options.find((o) => String(o[0]) === String(value));
        return { cmd: 'set', key: control.key, value: hit ? hit[0] : value };
      }
      default: return { cmd: 'set', key: control.key, value: typeof value === 'string' ? value : String(value) };
    }
  }

  // Every key and switch name the panel can send, for checks.
  function allControls() {
    const out = [];
    for (const s of sections) for (const g of s.groups) for (const c of g.controls) out.push(Object.assign({ section: s.id }, c));
    return out;
  }

  // Sections whose name or controls match the search text.
  function filterSections(query) {
    const q = typeof query === 'string' ? query.trim().toLowerCase() : '';
    if (!q) return sections;
    const out = [];
    for (const s of sections) {
      const groups = [];
      for (const g of s.groups) {
        const hitGroup = g.title.toLowerCase().includes(q) || s.name.toLowerCase().includes(q);
        const controls = hitGroup ? g.controls : g.controls.filter((c) => c.label.toLowerCase().includes(q));
        if (controls.length) groups.push({ title: g.title, controls });
      }
      if (groups.length) out.push(Object.assign({}, s, { groups }));
    }
    return out;
  }

  const api = { sections, readPath, toggleValue, commandFor, allControls, filterSections, onOff };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).settings = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
