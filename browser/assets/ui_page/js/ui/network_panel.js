// The network panel: the route every tab takes (direct, the user's own
// SOCKS5 proxy, Tor, WARP), what the local forwarder carries, the proxy's
// address and login, and Tor's program, exit country and private window.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  const kRoutes = [
    ['off', 'Напрямую'],
    ['proxy', 'Свой прокси'],
    ['tor', 'Tor'],
    ['warp', 'WARP'],
  ];

  function text(v) { return typeof v === 'string' ? v : ''; }
  function count(v) { return typeof v === 'number' && Number.isFinite(v) ? v : 0; }

  function bytes(n) {
    if (n >= 1 << 30) return (n / (1 << 30)).toFixed(1) + ' ГБ';
    if (n >= 1 << 20) return (n / (1 << 20)).toFixed(1) + ' МБ';
    if (n >= 1 << 10) return Math.round(n / (1 << 10)) + ' КБ';
    return n + ' Б';
  }

  function field(label, attrs) {
    const input = h('input.text', Object.assign({ type: 'text', spellcheck: 'false' }, attrs));
    return { input, row: h('label.net-field', null, h('span', null, label), input) };
  }

  // A field keeps what the user types while pushes arrive; it takes the
  // pushed value only when it does not have the focus.
  function fill(input, value) {
    if (document.activeElement !== input) input.value = value;
  }

  // What the browser's own requests do on the route in force.
  const kOwnRequests = 'Проверка обновлений, проверка паролей на утечки, каталог скриптов, ИИ-помощник, ' +
    'обновление фильтров, страница поиска, перевод и файлы скриптов';
  function ownRequests(s) {
    if (s.vpnPrivateTor) {
      return kOwnRequests + ' идут только через Tor; пока Tor не подключён, они не выполняются. ' +
        'Значки сайтов читает сама вкладка, тоже через Tor. Проверка музыкального прокси здесь не выполняется.';
    }
    if (s.vpnActive) {
      return kOwnRequests + ' идут тем же маршрутом, что и вкладки. Значки сайтов читает сама вкладка. ' +
        'Проверка музыкального прокси, пока маршрут включён, не выполняется.';
    }
    return kOwnRequests + ' идут напрямую, как и вкладки.';
  }

  const networkPanel = {
    build(app) {
      const root = h('section.panel.panel-vpn', { role: 'dialog', 'aria-label': 'Сеть', 'data-panel': 'vpn' });
      const head = h('header.panel-head', null, h('h2', null, 'Сеть'),
        h('button.icon-btn.panel-close', { title: 'Закрыть', onclick: () => app.send({ cmd: 'panel', name: '' }) }, U.dom.icon('close')));
      const body = h('div.panel-body');
      root.append(head, body);
      const p = { root, body, routes: {} };

      const routes = h('div.net-routes', { role: 'radiogroup', 'aria-label': 'Маршрут' });
      for (const [name, label] of kRoutes) {
        const b = h('button.btn.net-route', { 'data-testid': 'vpn-route-' + name, role: 'radio',
          onclick: () => app.send({ cmd: 'vpn', action: name }) }, label);
        p.routes[name] = b;
        routes.append(b);
      }
      p.state = h('div.net-state', { 'data-testid': 'vpn-state' });
      p.error = h('div.net-error', { 'data-testid': 'vpn-error', role: 'alert' });
      p.own = h('div.net-note', { 'data-testid': 'vpn-own-requests' });

      const host = field('Адрес', { placeholder: '127.0.0.1', 'data-testid': 'vpn-proxy-host' });
      const port = field('Порт', { placeholder: '1080', inputmode: 'numeric', 'data-testid': 'vpn-proxy-port' });
      const user = field('Логин', { placeholder: 'необязательно', autocomplete: 'off', 'data-testid': 'vpn-proxy-user' });
      const pass = field('Пароль', { type: 'password', autocomplete: 'off', 'data-testid': 'vpn-proxy-password' });
      p.host = host.input; p.port = port.input; p.user = user.input; p.pass = pass.input;
      const saveProxy = h('button.btn.small', { 'data-testid': 'vpn-proxy-save', onclick: () => {
        app.send({ cmd: 'vpn', action: 'proxySave', host: p.host.value, port: p.port.value, user: p.user.value, password: p.pass.value });
        p.pass.value = '';
      } }, 'Сохранить прокси');

      const path = field('Программа tor', { placeholder: '/usr/bin/tor', 'data-testid': 'vpn-tor-path' });
      const country = field('Страна выхода', { placeholder: 'любая', maxlength: '2', 'data-testid': 'vpn-tor-country' });
      p.path = path.input; p.country = country.input;
      p.torFound = h('div.net-note', { 'data-testid': 'vpn-tor-found' });
      p.privateTor = h('button.btn.small', { 'data-testid': 'vpn-private-tor', onclick: () => app.send({ cmd: 'vpn', action: 'privateTor' }) }, 'Приватное окно Tor');
      const torTools = h('div.net-tools', null,
        h('button.btn.small', { 'data-testid': 'vpn-tor-path-save', onclick: () => app.send({ cmd: 'vpn', action: 'torPath', path: p.path.value }) }, 'Сохранить путь'),
        h('button.btn.small', { 'data-testid': 'vpn-tor-check', onclick: () => app.send({ cmd: 'vpn', action: 'check' }) }, 'Проверить'),
        h('button.btn.small', { 'data-testid': 'vpn-tor-country-save', onclick: () => app.send({ cmd: 'vpn', action: 'country', value: p.country.value }) }, 'Сменить страну'),
        h('button.btn.small', { 'data-testid': 'vpn-tor-restart', onclick: () => app.send({ cmd: 'vpn', action: 'torRestart' }) }, 'Перезапустить Tor'),
        p.privateTor);

      const more = h('div.net-tools', null,
        h('button.btn.small', { 'data-testid': 'vpn-open-music', onclick: () => app.send({ cmd: 'panel', name: 'music' }) }, 'Музыкальный прокси'),
        h('button.btn.small', { 'data-testid': 'vpn-open-warp', onclick: () => app.send({ cmd: 'panel', name: 'warp' }) }, 'WARP'));
      body.append(routes, p.state, p.error, p.own,
        h('h3.group-title', null, 'Свой SOCKS5-прокси'), host.row, port.row, user.row, pass.row, h('div.net-tools', null, saveProxy),
        h('h3.group-title', null, 'Tor'), path.row, p.torFound, country.row, torTools, more);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      // The marked route is the one the tabs really take; only while a
      // route is being brought up does the pending choice show.
      const route = s.vpnBusy ? (text(s.vpnRoute) || 'off') : (text(s.vpnInForce) || 'off');
      for (const [name] of kRoutes) {
        const on = name === route;
        p.routes[name].classList.toggle('primary', on);
        p.routes[name].setAttribute('aria-checked', String(on));
        p.routes[name].disabled = !!s.vpnPrivateTor && name !== 'tor';
      }
      let state;
      if (s.vpnBusy) state = 'Подключение…';
      else if (s.vpnActive && typeof s.vpnPort === 'number') {
        state = 'Вкладки идут через 127.0.0.1:' + s.vpnPort + ' · соединений: ' + count(s.vpnConnections) +
          ' · ↑ ' + bytes(count(s.vpnBytesUp)) + ' · ↓ ' + bytes(count(s.vpnBytesDown));
      } else state = 'Вкладки открываются напрямую.';
      p.state.textContent = state;
      p.own.textContent = ownRequests(s);
      p.error.textContent = text(s.vpnError);
      p.error.hidden = !text(s.vpnError);
      fill(p.host, text(s.vpnProxyHost));
      fill(p.port, text(s.vpnProxyPort));
      fill(p.user, text(s.vpnProxyUser));
      fill(p.path, text(s.vpnTorPath));
      fill(p.country, text(s.vpnCountry));
      p.torFound.textContent = s.vpnTorAvailable ? 'Программа tor найдена.' : 'Программа tor не найдена: установите пакет tor или укажите путь.';
      p.privateTor.hidden = !!s.vpnPrivateTor;
    },
    keys: ['vpnRoute', 'vpnBusy', 'vpnError', 'vpnActive', 'vpnInForce', 'vpnPort', 'vpnConnections', 'vpnBytesUp', 'vpnBytesDown',
      'vpnTorAvailable', 'vpnTorPath', 'vpnProxyHost', 'vpnProxyPort', 'vpnProxyUser', 'vpnCountry', 'vpnPrivateTor'],
  };

  function panelShell(app, name, title) {
    const root = h('section.panel.panel-vpn.panel-' + name, { role: 'dialog', 'aria-label': title, 'data-panel': name });
    const head = h('header.panel-head', null, h('h2', null, title),
      h('button.icon-btn.panel-close', { title: 'Закрыть', onclick: () => app.send({ cmd: 'panel', name: '' }) }, U.dom.icon('close')));
    const body = h('div.panel-body');
    root.append(head, body);
    return { root, body };
  }

  // The music proxy: music sites open through it in a context of their own
  // (a VPN route, while on, takes precedence).
  const musicPanel = {
    build(app) {
      const p = panelShell(app, 'music', 'Музыкальный прокси');
      p.kind = h('select.text', { 'data-testid': 'music-proxy-kind' },
        h('option', { value: 'socks5' }, 'SOCKS5'), h('option', { value: 'http' }, 'HTTP'));
      const host = field('Сервер', { placeholder: 'proxy.example:1080', 'data-testid': 'music-proxy-host' });
      const port = field('Порт', { placeholder: '1080', inputmode: 'numeric', 'data-testid': 'music-proxy-port' });
      p.host = host.input; p.port = port.input;
      const fields = () => ({ kind: p.kind.value, host: p.host.value, port: p.port.value });
      p.status = h('div.net-state', { 'data-testid': 'music-proxy-status', role: 'status' });
      p.toggle = h('button.btn.small', { 'data-testid': 'music-proxy-toggle',
        onclick: () => app.send(Object.assign({ cmd: 'proxy', on: !app.state.proxyOn }, fields())) });
      p.body.append(h('label.net-field', null, h('span', null, 'Тип'), p.kind), host.row, port.row,
        h('div.net-tools', null, p.toggle,
          h('button.btn.small', { 'data-testid': 'music-proxy-save', onclick: () => app.send(Object.assign({ cmd: 'proxy', on: !!app.state.proxyOn }, fields())) }, 'Сохранить'),
          h('button.btn.small', { 'data-testid': 'music-proxy-test', onclick: () => app.send(Object.assign({ cmd: 'proxyTest' }, fields())) }, 'Проверить')),
        p.status);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      if (document.activeElement !== p.kind) p.kind.value = s.proxyKind === 'http' ? 'http' : 'socks5';
      fill(p.host, text(s.proxyHost));
      fill(p.port, text(s.proxyPort));
      p.toggle.textContent = s.proxyOn ? 'Выключить' : 'Включить';
      p.toggle.classList.toggle('primary', !s.proxyOn);
      p.status.textContent = text(s.proxyStatus);
    },
    keys: ['proxyOn', 'proxyReady', 'proxyKind', 'proxyHost', 'proxyPort', 'proxyStatus'],
  };

  // WARP: its state as the client reports it, and its actions.
  const kWarpStates = { Connected: 'Подключён', Connecting: 'Подключается…', Disconnected: 'Отключён',
    Disconnecting: 'Отключается…', Error: 'Ошибка', Missing: 'Не установлен', Unknown: 'Неизвестно' };
  const warpPanel = {
    build(app) {
      const p = panelShell(app, 'warp', 'WARP');
      p.state = h('div.net-state', { 'data-testid': 'warp-state' });
      p.error = h('div.net-error', { 'data-testid': 'warp-error', role: 'alert' });
      const act = (action, label) => h('button.btn.small', { 'data-testid': 'warp-' + action,
        onclick: () => app.send({ cmd: 'warp', action }) }, label);
      p.actions = h('div.net-tools', null, act('connect', 'Подключить'), act('reconnect', 'Переподключить'),
        act('disconnect', 'Отключить'), act('check', 'Обновить'));
      p.body.append(p.state, p.error, p.actions);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const word = text(s.warpStatus);
      let line = 'WARP: ' + (kWarpStates[word] || word || 'Неизвестно');
      if (word === 'Connected' && count(s.warpSince) > 0) line += ' · ' + count(s.warpSince) + ' с';
      if (s.warpBusy) line += ' · выполняется…';
      p.state.textContent = line;
      p.error.textContent = text(s.warpError);
      p.error.hidden = !text(s.warpError);
      for (const b of p.actions.querySelectorAll('button')) b.disabled = !!s.warpBusy || s.warpAvailable === false;
    },
    keys: ['warpAvailable', 'warpStatus', 'warpSince', 'warpBusy', 'warpError'],
  };

  U.networkPanel = networkPanel;
  U.musicPanel = musicPanel;
  U.warpPanel = warpPanel;
})(globalThis);
