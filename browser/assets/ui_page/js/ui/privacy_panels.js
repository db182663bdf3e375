// The data-cleaning panel (clearing by kind, the automatic clean, what the
// recent sites keep) and the ad-blocking panel (the rules in force, their
// update, filter lists and the report).
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  function text(v) { return typeof v === 'string' ? v : ''; }
  function count(v) { return typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0; }

  function bytes(n) {
    if (n >= 1 << 30) return (n / (1 << 30)).toFixed(1) + ' ГБ';
    if (n >= 1 << 20) return (n / (1 << 20)).toFixed(1) + ' МБ';
    if (n >= 1 << 10) return Math.round(n / (1 << 10)) + ' КБ';
    return n + ' Б';
  }

  function when(unixSeconds) {
    if (!count(unixSeconds)) return 'никогда';
    return new Date(unixSeconds * 1000).toLocaleString('ru-RU', { day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' });
  }

  function switchRow(label, testid, onClick) {
    const button = h('button.switch', { role: 'switch', 'aria-label': label, 'data-testid': testid }, h('span.knob'));
    button.addEventListener('click', onClick);
    const el = h('div.setting', null, h('div.setting-text', null, h('div.setting-label', null, label)), h('div.setting-input', null, button));
    return { el, set(on) { button.classList.toggle('on', on); button.setAttribute('aria-checked', String(on)); } };
  }

  function action(label, testid, onClick, danger) {
    return h('button.btn.small' + (danger ? '.danger' : ''), { 'data-testid': testid, onclick: onClick }, label);
  }

  const kKindNames = { cookies: 'cookies', storage: 'хранилище', cache: 'кэш', other: 'прочее' };

  // One site of the scan: what it keeps, and the size of its disk cache,
  // the only size the engine tells.
  function usageLine(u) {
    const kinds = (Array.isArray(u.kinds) ? u.kinds : []).map((k) => kKindNames[k] || String(k));
    return (kinds.length ? kinds.join(', ') + ' · ' : '') + 'кэш на диске: ' + bytes(count(u.bytes));
  }

  const cleanPanel = {
    build(app) {
      const P = U.panels;
      const p = P.shell(app, 'clean');
      const confirmSend = (question, ok, msg) => () => P.confirmThen(app, question, ok, () => app.send(msg));

      const now = h('div.setting.setting-action', null,
        action('История', 'clean-history', confirmSend('Очистить всю историю?', 'Очистить', { cmd: 'clear', what: 'history' }), true),
        action('Кэш', 'clean-cache', () => app.send({ cmd: 'clear', what: 'cache' })),
        action('Cookies', 'clean-cookies', confirmSend('Удалить все cookies?', 'Удалить', { cmd: 'clear', what: 'cookies' }), true),
        action('Всё сразу', 'clean-all', confirmSend('Очистить историю, кэш и cookies?', 'Очистить', { cmd: 'clear', what: 'all' }), true));
      p.size = h('div.row-sub', { 'data-testid': 'clean-size' });

      p.kinds = [['cleanHistory', 'Историю'], ['cleanCache', 'Кэш'], ['cleanCookies', 'Cookies']].map(([name, label]) => {
        const s = switchRow(label, 'clean-pick-' + name, () => app.send({ cmd: 'toggle', name }));
        s.name = name;
        return s;
      });
      p.auto = switchRow('Очищать автоматически при запуске', 'clean-auto', () => app.send({ cmd: 'toggle', name: 'autoClean' }));
      p.days = h('input.num', { type: 'number', min: 1, max: 90, step: 1, 'aria-label': 'Раз в', 'data-testid': 'clean-days' });
      p.days.addEventListener('change', () => app.send({ cmd: 'set', key: 'autoCleanDays', value: p.days.value }));
      const daysRow = h('div.setting', null, h('div.setting-text', null, h('div.setting-label', null, 'Раз в')),
        h('div.setting-input', null, p.days, h('span.unit', null, 'дн.')));
      p.last = h('div.row-sub', { 'data-testid': 'clean-last' });
      const cleanNow = h('div.setting.setting-action', null,
        action('Очистить сейчас', 'clean-now', () => app.send({ cmd: 'cleanNow' }), true));

      p.scanState = h('div.row-sub', { 'data-testid': 'clean-usage-state' });
      const sizeNote = h('div.row-sub', null, 'Сайты, открытые недавно. Размер движок сообщает только для кэша на диске; cookies и хранилище он не измеряет.');
      p.list = h('div.list', { 'data-testid': 'clean-usage' });
      const rescan = action('Пересчитать', 'clean-usage-scan', () => app.send({ cmd: 'cleanUsage' }));

      p.body.append(
        h('div.card', null, h('h4.card-title', null, 'Очистить сейчас'), now, p.size),
        h('div.card', null, h('h4.card-title', null, 'Что чистить'), ...p.kinds.map((x) => x.el), p.auto.el, daysRow, p.last, cleanNow),
        h('div.card', null, h('h4.card-title', null, 'Место сайтов'), sizeNote, h('div.setting.setting-action', null, rescan, p.scanState), p.list));
      // The list of sites is counted afresh each time the panel opens.
      app.send({ cmd: 'cleanUsage' });
      return p;
    },
    draw(app, p) {
      const s = app.state;
      p.size.textContent = s.cleanScanning ? 'Считаю размер данных браузера…' : 'Данные браузера занимают ' + bytes(count(s.cleanSize)) + '.';
      for (const k of p.kinds) k.set(s[k.name] === true);
      p.auto.set(s.autoClean === true);
      if (document.activeElement !== p.days) p.days.value = String(count(s.autoCleanDays) || 7);
      p.last.textContent = 'Последняя очистка: ' + when(s.lastClean);

      p.scanState.textContent = s.usageScanning ? 'Считаю место сайтов…' : '';
      // Rows of unchanged sites are kept: results arrive one site at a time,
      // and a push between a press and its release must not take the button.
      const usage = (Array.isArray(s.usage) ? s.usage : []).filter((u) => u && typeof u.host === 'string' && u.host);
      const entries = usage.map((u) => ({
        sig: JSON.stringify(['site', u.host, usageLine(u)]),
        make: () => {
          const wipe = h('button.btn.small.danger', {
            'data-testid': 'clean-usage-clear', 'data-host': u.host,
            onclick: () => U.panels.confirmThen(app, 'Удалить данные ' + u.host + ' и историю этого сайта?', 'Удалить',
              () => app.send({ cmd: 'clearSite', host: u.host })),
          }, 'Удалить');
          return h('div.row', { 'data-testid': 'clean-usage-row', 'data-host': u.host },
            h('div.row-text', null, h('div.row-title', null, u.host), h('div.row-sub', null, usageLine(u))),
            h('div.row-tools.always', null, wipe));
        },
      }));
      if (!usage.length && !s.usageScanning) {
        entries.push({ sig: 'empty', make: () => h('div.empty', null, 'Сайты не хранят заметных данных.') });
      }
      U.dom.syncRows(p.list, entries);
    },
    keys: ['cleanSize', 'cleanScanning', 'usage', 'usageScanning', 'lastClean', 'cleanHistory', 'cleanCache', 'cleanCookies',
      'autoClean', 'autoCleanDays'],
  };

  const adblockPanel = {
    build(app) {
      const p = U.panels.shell(app, 'adblock');
      p.protection = switchRow('Блокировка рекламы и трекеров', 'adblock-protection', () => app.send({ cmd: 'toggle', name: 'protection' }));
      p.auto = switchRow('Обновлять правила сами', 'adblock-auto', () => app.send({ cmd: 'toggle', name: 'adblockRulesAuto' }));
      p.version = h('div.row-title', { 'data-testid': 'adblock-version' });
      p.facts = h('div.row-sub', { 'data-testid': 'adblock-facts' });
      p.checked = h('div.row-sub', { 'data-testid': 'adblock-checked' });
      p.error = h('div.net-error', { 'data-testid': 'adblock-error', role: 'alert' });
      p.blocked = h('div.row-sub', { 'data-testid': 'adblock-blocked' });
      p.top = h('div.list', { 'data-testid': 'adblock-top' });
      p.report = h('div.row-sub', { 'data-testid': 'adblock-report' });
      p.buttons = [
        action('Проверить обновление', 'adblock-check', () => app.send({ cmd: 'adblockCheck' })),
        action('Загрузить EasyList', 'adblock-easylist', () => app.send({ cmd: 'adblockEasyList' })),
        action('Импорт списка…', 'adblock-import', () => app.send({ cmd: 'adblockImport' })),
      ];
      const report = action('Сохранить отчёт', 'adblock-report-save', () => app.send({ cmd: 'adblockReport' }));
      p.body.append(
        h('div.card', null, p.protection.el),
        h('div.card', null, h('h4.card-title', null, 'Правила'), p.version, p.facts, p.checked, p.error, p.auto.el,
          h('div.setting.setting-action', null, ...p.buttons)),
        h('div.card', null, h('h4.card-title', null, 'Заблокировано'), p.blocked, p.top),
        h('div.card', null, h('h4.card-title', null, 'Отчёт'), p.report, h('div.setting.setting-action', null, report)));
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const r = s.adblockRules && typeof s.adblockRules === 'object' ? s.adblockRules : {};
      p.protection.set(s.protectionOn === true);
      p.version.textContent = 'Версия правил: ' + (text(r.version) || '—') + (count(r.updated) ? ' от ' + when(r.updated) : '');
      p.facts.textContent = 'Доменов: ' + count(r.hosts) + ' · скрываемых элементов: ' + count(r.cosmetic);
      p.auto.set(r.auto === true);
      p.checked.textContent = s.adblockBusy ? 'Обновляю правила…' : 'Последняя проверка: ' + when(r.lastCheck);
      p.error.textContent = text(r.lastError);
      p.error.hidden = !text(r.lastError);
      for (const b of p.buttons) b.disabled = s.adblockBusy === true;
      p.blocked.textContent = 'За этот запуск: ' + count(s.blocked) + ' запросов, рекламы в видео: ' + count(s.ytBlocked);
      const top = clear(p.top);
      for (const t of Array.isArray(s.topBlocked) ? s.topBlocked : []) {
        if (!t || typeof t.host !== 'string') continue;
        top.append(h('div.row', null, h('div.row-text', null, h('div.row-title', null, t.host)), h('span.row-time', null, String(count(t.n)))));
      }
      p.report.textContent = text(s.adblockReport) ? 'Сохранён: ' + text(s.adblockReport) : 'Отчёт для сообщения о проблеме.';
    },
    keys: ['adblockRules', 'adblockBusy', 'adblockReport', 'protectionOn', 'blocked', 'ytBlocked', 'topBlocked'],
  };

  U.cleanPanel = cleanPanel;
  U.adblockPanel = adblockPanel;
})(globalThis);
