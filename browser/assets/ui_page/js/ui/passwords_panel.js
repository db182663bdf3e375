// The password panel: creating and opening the vault, the saved logins with
// their strength, reuse and leak marks, adding and deleting (with undo), and
// the leak check. Passwords themselves never reach this page, except the one
// the user asked to see.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  function field(type, placeholder, testid) {
    return h('input.text', { type, placeholder, spellcheck: 'false', autocomplete: 'off', 'data-testid': testid,
      'aria-label': placeholder });
  }

  function entryRow(app, e) {
    const marks = [h('span.pw-mark', { 'data-testid': 'pw-strength', 'data-score': String(e.score) }, String(e.reason || ''))];
    if (e.reused) marks.push(h('span.pw-mark.warn', { 'data-testid': 'pw-reused' }, 'повтор'));
    if (e.breached > 0) marks.push(h('span.pw-mark.warn', { 'data-testid': 'pw-breached' }, 'в утечках: ' + e.breached));
    const here = app.state.vaultOrigin && e.origin === app.state.vaultOrigin;
    const tools = h('div.row-tools.always', null,
      h('button.btn.small', { 'data-testid': 'pw-delete', onclick: () => U.panels.confirmThen(app,
        'Удалить эту запись пароля? Её можно будет вернуть кнопкой «Отменить».', 'Удалить',
        () => app.send({ cmd: 'vaultDelete', id: e.id })) }, 'Удалить'));
    return h('div.row.pw-row' + (here ? '.current' : ''), { 'data-testid': 'pw-row', 'data-id': String(e.id) },
      h('div.row-text', null,
        h('div.row-title', null, String(e.title || e.origin)),
        h('div.row-sub', null, String(e.username || 'Без логина') + ' · ' + String(e.origin)),
        h('div.row-sub', null, ...marks)),
      tools);
  }

  const passwordsPanel = {
    build(app) {
      const p = U.panels.shell(app, 'passwords');
      p.error = h('div.row-sub.pw-error', { 'data-testid': 'pw-error', role: 'alert' });
      p.summary = h('div.row-sub', { 'data-testid': 'pw-summary' });
      p.list = h('div.list');
      p.master = field('password', 'Основной пароль', 'pw-master');
      p.create = h('button.btn', { 'data-testid': 'pw-create',
        onclick: () => { app.send({ cmd: 'vaultCreate', password: p.master.value, repeat: p.master.value }); p.master.value = ''; } },
        'Создать хранилище');
      p.unlock = h('button.btn', { 'data-testid': 'pw-unlock',
        onclick: () => { app.send({ cmd: 'vaultUnlock', password: p.master.value }); p.master.value = ''; } }, 'Открыть');
      p.master.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') (p.unlock.hidden ? p.create : p.unlock).click(); });
      p.gate = h('div.list-add', null, p.master, p.create, p.unlock);
      p.site = field('text', 'Сайт', 'pw-site');
      p.user = field('text', 'Логин', 'pw-user');
      p.pass = field('password', 'Пароль', 'pw-pass');
      const add = () => {
        app.send({ cmd: 'vaultSave', id: 0, origin: p.site.value, username: p.user.value, password: p.pass.value });
        p.site.value = '';
        p.user.value = '';
        p.pass.value = '';
      };
      p.pass.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') add(); });
      // One field under the other: the panel is too narrow for a row of three.
      p.add = h('div.pw-add', { style: { display: 'grid', gap: '6px', margin: '8px 0' } }, p.site, p.user, p.pass,
        h('button.btn.small', { 'data-testid': 'pw-add', onclick: add }, 'Сохранить'));
      p.undo = h('button.btn', { 'data-testid': 'pw-undo', onclick: () => app.send({ cmd: 'vaultUndo' }) }, 'Отменить');
      p.check = h('button.btn', { 'data-testid': 'pw-check', onclick: () => app.send({ cmd: 'vaultBreachCheck' }) }, 'Проверить утечки');
      p.lock = h('button.btn', { 'data-testid': 'pw-lock', onclick: () => app.send({ cmd: 'vaultLock' }) }, 'Заблокировать');
      p.foot = h('footer.panel-foot', null, p.undo, p.check, p.lock);
      p.body.append(p.error, p.gate, p.summary, p.add, p.list);
      p.root.append(p.foot);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const open = !!s.vaultOpen && s.vault && Array.isArray(s.vault.entries);
      p.error.textContent = String(s.vaultError || s.vaultBreachError || '');
      p.gate.hidden = open;
      p.create.hidden = !!s.vaultExists;
      p.unlock.hidden = !s.vaultExists;
      p.master.hidden = !!s.vaultExists && !s.vaultMaster;
      p.add.hidden = !open;
      p.foot.hidden = !open;
      p.undo.hidden = !s.vaultUndo;
      p.check.disabled = !!s.vaultBreachBusy;
      const list = clear(p.list);
      if (!open) {
        p.summary.textContent = s.vaultExists ? 'Хранилище закрыто.' : 'Хранилища паролей ещё нет.';
        return;
      }
      const entries = s.vault.entries.slice().sort((a, b) =>
        String(a.origin).localeCompare(String(b.origin), 'ru') || String(a.username).localeCompare(String(b.username), 'ru'));
      const weak = entries.filter((e) => e.score <= 1).length;
      const reused = entries.filter((e) => e.reused).length;
      const breached = entries.filter((e) => e.breached > 0).length;
      p.summary.textContent = 'Записей: ' + entries.length + ' · слабых: ' + weak + ' · повторов: ' + reused +
        ' · в утечках: ' + breached;
      for (const e of entries) list.append(entryRow(app, e));
    },
    keys: ['vaultExists', 'vaultOpen', 'vaultMaster', 'vaultError', 'vault', 'vaultUndo', 'vaultBreachBusy',
      'vaultBreachError', 'vaultOrigin'],
  };

  U.passwordsPanel = passwordsPanel;
})(globalThis);
