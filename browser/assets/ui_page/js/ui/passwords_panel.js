// The password panel and the address bar key's site menu: creating, opening
// and locking the vault, the saved logins with their strength, reuse and leak
// marks, adding, editing and deleting them (with undo), showing and copying
// one password after the user's proof, the never-save list, the master
// password, CSV files and the leak check. Passwords themselves never reach
// this page, except the one the user asked to see.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  function field(type, placeholder, testid) {
    return h('input.text', { type, placeholder, spellcheck: 'false', autocomplete: 'off', 'data-testid': testid,
      'aria-label': placeholder });
  }

  // What proves the user before a password leaves the vault: the master
  // password when the vault has one, else the password of the system account.
  function proofField(app) {
    return app.state.vaultMaster
      ? { label: 'Основной пароль', type: 'password', testid: 'pw-proof', member: 'password' }
      : { label: 'Пароль учётной записи', type: 'password', testid: 'pw-proof', member: 'winpass' };
  }

  function askProof(app, title, okLabel, send) {
    const f = proofField(app);
    U.panels.dialog(app, title, [f], okLabel, ([typed]) => send({ [f.member]: typed }));
  }

  function reveal(app, id) {
    askProof(app, 'Показать пароль', 'Показать', (proof) => app.send(Object.assign({ cmd: 'vaultReveal', id }, proof)));
  }

  // Through a selection first; the clipboard API when the engine refuses.
  // Resolves to whether the text reached the clipboard.
  function copyText(text) {
    const area = h('textarea', { style: { position: 'fixed', left: '-9999px', top: '0' }, 'aria-hidden': 'true' });
    area.value = text;
    document.body.append(area);
    area.select();
    let copied = false;
    try { copied = document.execCommand('copy'); } catch (err) { copied = false; }
    area.value = '';
    area.remove();
    const clip = navigator.clipboard;
    if (copied || !clip || !clip.writeText) return Promise.resolve(copied);
    return clip.writeText(text).then(() => true, () => false);
  }

  // Copies a shown password and tells the browser, which takes it off the
  // clipboard again after a while.
  function copyShown(app, p, id, password) {
    return copyText(password).then((copied) => {
      p.copied.textContent = copied ? 'Пароль скопирован.' : 'Не удалось скопировать пароль.';
      if (copied) app.send({ cmd: 'vaultCopied', id });
    });
  }

  // Copies the shown password, or reveals it first and copies it when the
  // next push shows it.
  function copyPassword(app, p, e) {
    p.copied.textContent = '';
    if (typeof e.password === 'string') {
      copyShown(app, p, e.id, e.password);
      return;
    }
    p.copyAfter = e.id;
    reveal(app, e.id);
  }

  function entryRow(app, p, e) {
    const marks = [h('span.pw-mark', { 'data-testid': 'pw-strength', 'data-score': String(e.score) }, String(e.reason || ''))];
    if (e.reused) marks.push(h('span.pw-mark.warn', { 'data-testid': 'pw-reused' }, 'повтор'));
    if (e.breached > 0) marks.push(h('span.pw-mark.warn', { 'data-testid': 'pw-breached' }, 'в утечках: ' + e.breached));
    const here = !!app.state.vaultOrigin &&
      U.passwordRules.originMatches(e.origin, app.state.vaultOrigin, app.state.passwordSubdomains === true);
    const shownPw = typeof e.password === 'string';
    const tools = h('div.row-tools.always', null,
      h('button.btn.small', { 'data-testid': shownPw ? 'pw-hide' : 'pw-reveal',
        onclick: () => (shownPw ? app.send({ cmd: 'vaultHide' }) : reveal(app, e.id)) }, shownPw ? 'Скрыть' : 'Показать'),
      h('button.btn.small', { 'data-testid': 'pw-copy', onclick: () => copyPassword(app, p, e) }, 'Копировать'),
      h('button.icon-btn', { 'data-testid': 'pw-edit', title: 'Изменить', onclick: () => editEntry(app, e) }, U.dom.icon('edit')),
      h('button.btn.small', { 'data-testid': 'pw-delete', onclick: () => U.panels.confirmThen(app,
        'Удалить эту запись пароля? Её можно будет вернуть кнопкой «Отменить».', 'Удалить',
        () => { p.ticked.delete(e.id); app.send({ cmd: 'vaultDelete', id: e.id }); }) }, 'Удалить'));
    const tick = h('input.pw-tick', { type: 'checkbox', 'data-testid': 'pw-tick', 'aria-label': 'Выбрать запись',
      checked: p.ticked.has(e.id) });
    tick.addEventListener('change', () => {
      if (tick.checked) p.ticked.add(e.id);
      else p.ticked.delete(e.id);
      p.deleteMany.disabled = p.ticked.size === 0;
    });
    return h('div.row.pw-row' + (here ? '.current' : ''), { 'data-testid': 'pw-row', 'data-id': String(e.id) },
      h('div.row-text', null,
        h('div.row-title', null, tick, String(e.title || e.origin)),
        h('div.row-sub', null, String(e.username || 'Без логина') + ' · ' + String(e.origin)),
        shownPw ? h('div.row-sub.pw-shown', { 'data-testid': 'pw-password' }, e.password) : null,
        h('div.row-sub', null, ...marks)),
      tools);
  }

  // An empty password keeps the saved one.
  function editEntry(app, e) {
    U.panels.dialog(app, 'Изменить запись', [
      { label: 'Сайт', value: String(e.origin), testid: 'pw-edit-site' },
      { label: 'Название', value: String(e.title || ''), testid: 'pw-edit-title' },
      { label: 'Логин', value: String(e.username || ''), testid: 'pw-edit-user' },
      { label: 'Новый пароль (пусто — оставить прежний)', type: 'password', testid: 'pw-edit-pass' },
      { label: 'Заметка', value: String(e.note || ''), testid: 'pw-edit-note' }], 'Сохранить',
    ([origin, title, username, password, note]) =>
      app.send({ cmd: 'vaultSave', id: e.id, origin, title, username, password, note }));
  }

  function drawNever(app, p) {
    const list = clear(p.neverList);
    const sites = Array.isArray(app.state.vaultNever) ? app.state.vaultNever : [];
    for (const site of sites) {
      list.append(h('div.row', { 'data-testid': 'pw-never-row', 'data-origin': String(site) },
        h('div.row-text', null, h('div.row-title', null, String(site))),
        h('div.row-tools.always', null, h('button.btn.small', { 'data-testid': 'pw-never-remove',
          onclick: () => app.send({ cmd: 'vaultNeverRemove', origin: String(site) }) }, 'Убрать'))));
    }
    if (!sites.length) list.append(h('div.empty', null, 'Список пуст.'));
  }

  // The rows the core sent for the search in the field, with its counts.
  function drawRows(app, p, v) {
    const s = app.state;
    const shown = v.entries;
    // Ticks stay across searches; a login gone from the vault loses its own
    // once the whole list is shown again.
    if (!p.query.trim() && shown.length === v.count) {
      const ids = new Set(shown.map((e) => e.id));
      for (const id of [...p.ticked]) if (!ids.has(id)) p.ticked.delete(id);
    }
    p.deleteMany.disabled = p.ticked.size === 0;
    const q = p.query.trim();
    p.more.hidden = v.found <= shown.length && (v.found > 0 || !q);
    p.more.textContent = v.found > shown.length
      ? 'Показаны первые ' + shown.length + ' из ' + v.found + ' — уточните поиск.'
      : 'Ничего не найдено.';
    // Rows whose login did not change are kept (with their tick), so a
    // push between a press and its release never takes the row away.
    U.dom.syncRows(p.entries, shown.map((e) => ({
      sig: JSON.stringify([e, s.vaultOrigin || '', s.passwordSubdomains === true]),
      make: () => entryRow(app, p, e),
    })));
    const wanted = p.copyAfter !== undefined && shown.find((e) => e.id === p.copyAfter);
    if (wanted && typeof wanted.password === 'string') {
      p.copyAfter = undefined;
      copyShown(app, p, wanted.id, wanted.password);
    }
  }

  const passwordsPanel = {
    build(app) {
      const p = U.panels.shell(app, 'passwords');
      p.error = h('div.row-sub.pw-error', { 'data-testid': 'pw-error', role: 'alert' });
      p.summary = h('div.row-sub', { 'data-testid': 'pw-summary' });
      p.copied = h('div.row-sub', { 'data-testid': 'pw-copied', role: 'status' });
      p.list = h('div.list');
      p.entries = h('div.pw-entries');
      p.more = h('div.empty', { 'data-testid': 'pw-more', hidden: true });
      p.query = '';
      p.search = U.panels.searchField('Поиск по сайтам и логинам', (q) => {
        p.query = q;
        app.send({ cmd: 'listView', list: 'passwords', query: q });
      });
      p.search.querySelector('input').dataset.testid = 'pw-search';
      p.ticked = new Set();
      p.deleteMany = h('button.btn.small', { 'data-testid': 'pw-delete-many', disabled: true, onclick: () => {
        const ids = [...p.ticked].filter((id) => Number.isInteger(id) && id > 0);
        if (!ids.length) return;
        U.panels.confirmThen(app, 'Удалить выбранные записи (' + ids.length + ')? Их можно вернуть кнопкой «Отменить».',
          'Удалить', () => {
            app.send({ cmd: 'vaultDeleteMany', ids });
            p.ticked.clear();
            p.deleteMany.disabled = true;
          });
      } }, 'Удалить выбранные');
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
        p.pass.type = 'password';
      };
      p.pass.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') add(); });
      // A new password made here, shown so the user sees what is saved.
      p.length = h('select.select', { 'data-testid': 'pw-gen-length', 'aria-label': 'Длина пароля' },
        [16, 20, 24, 32].map((n) => h('option', { value: String(n), selected: n === 20 }, n + ' символов')));
      const generate = h('button.btn.small', { 'data-testid': 'pw-generate', onclick: () => {
        p.pass.value = U.passwordRules.generatePassword(Number(p.length.value) || 20, (a) => crypto.getRandomValues(a));
        p.pass.type = 'text';
      } }, 'Сгенерировать');
      p.pass.addEventListener('input', () => { if (!p.pass.value) p.pass.type = 'password'; });
      // One field under the other: the panel is too narrow for a row of three.
      p.add = h('div.pw-add', { style: { display: 'grid', gap: '6px', margin: '8px 0' } }, p.site, p.user, p.pass,
        h('div.list-add', null, p.length, generate),
        h('button.btn.small', { 'data-testid': 'pw-add', onclick: add }, 'Сохранить'));
      // Sites that are never offered a save.
      p.neverSite = field('text', 'Сайт без предложения сохранить', 'pw-never-site');
      const neverAdd = () => {
        if (p.neverSite.value.trim()) app.send({ cmd: 'vaultNeverAdd', origin: p.neverSite.value });
        p.neverSite.value = '';
      };
      p.neverSite.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') neverAdd(); });
      p.neverList = h('div.list.pw-never', { 'data-testid': 'pw-never' });
      p.never = h('div.card', null, h('h4.card-title', null, 'Не предлагать сохранение'), p.neverList,
        h('div.list-add', null, p.neverSite, h('button.btn.small', { 'data-testid': 'pw-never-add', onclick: neverAdd }, 'Добавить')));
      // Master password and the CSV files.
      p.setMaster = h('button.btn.small', { 'data-testid': 'pw-set-master', onclick: () => U.panels.dialog(app,
        'Включить основной пароль', [
          { label: 'Новый основной пароль', type: 'password', testid: 'pw-new-master' },
          { label: 'Повтор', type: 'password', testid: 'pw-repeat-master' },
          { label: 'Пароль учётной записи', type: 'password', testid: 'pw-proof' }], 'Включить',
        ([password, repeat, winpass]) => app.send({ cmd: 'vaultSetMaster', password, repeat, winpass })) }, 'Включить основной пароль');
      p.changeMaster = h('button.btn.small', { 'data-testid': 'pw-change-master', onclick: () => U.panels.dialog(app,
        'Сменить основной пароль', [
          { label: 'Текущий основной пароль', type: 'password', testid: 'pw-old-master' },
          { label: 'Новый основной пароль', type: 'password', testid: 'pw-new-master' },
          { label: 'Повтор', type: 'password', testid: 'pw-repeat-master' }], 'Сменить',
        ([old, next, repeat]) => app.send({ cmd: 'vaultChangeMaster', old, new: next, repeat })) }, 'Сменить основной пароль');
      p.removeMaster = h('button.btn.small', { 'data-testid': 'pw-remove-master', onclick: () => U.panels.dialog(app,
        'Отключить основной пароль? Хранилище будет защищено учётной записью пользователя.', [
          { label: 'Текущий основной пароль', type: 'password', testid: 'pw-old-master' }], 'Отключить',
        ([current]) => app.send({ cmd: 'vaultRemoveMaster', current })) }, 'Отключить основной пароль');
      p.exportCsv = h('button.btn.small', { 'data-testid': 'pw-export', onclick: () => askProof(app,
        'CSV не зашифрован: любой, кто откроет файл, увидит все пароли. Продолжить экспорт?', 'Экспортировать',
        (proof) => app.send(Object.assign({ cmd: 'vaultExport' }, proof))) }, 'Экспорт в CSV');
      p.importCsv = h('button.btn.small', { 'data-testid': 'pw-import', onclick: () => app.send({ cmd: 'vaultImport' }) },
        'Импорт из CSV');
      p.reset = h('button.btn.small.danger', { 'data-testid': 'pw-reset', onclick: () => U.panels.confirmThen(app,
        'Удалить хранилище со всеми паролями? Это необратимо.', 'Удалить', () => app.send({ cmd: 'vaultReset' })) },
        'Удалить хранилище');
      p.tools = h('div.card', null, h('h4.card-title', null, 'Защита и перенос'),
        h('div.setting.setting-action.pw-tools', null, p.setMaster, p.changeMaster, p.removeMaster),
        h('div.setting.setting-action.pw-tools', null, p.exportCsv, p.importCsv),
        h('div.setting.setting-action.pw-tools', null, p.deleteMany, p.reset));
      p.undo = h('button.btn', { 'data-testid': 'pw-undo', onclick: () => app.send({ cmd: 'vaultUndo' }) }, 'Отменить');
      p.check = h('button.btn', { 'data-testid': 'pw-check', onclick: () => app.send({ cmd: 'vaultBreachCheck' }) }, 'Проверить утечки');
      p.lock = h('button.btn', { 'data-testid': 'pw-lock', onclick: () => app.send({ cmd: 'vaultLock' }) }, 'Заблокировать');
      p.foot = h('footer.panel-foot', null, p.undo, p.check, p.lock);
      // The logins and the cards below them scroll as one.
      p.list.append(p.search, p.entries, p.more, p.never, p.tools);
      p.body.append(p.error, p.gate, p.summary, p.copied, p.add, p.list);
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
      p.never.hidden = !open;
      p.tools.hidden = !open;
      p.setMaster.hidden = !!s.vaultMaster;
      p.changeMaster.hidden = !s.vaultMaster;
      p.removeMaster.hidden = !s.vaultMaster;
      p.search.hidden = !open;
      if (!open) {
        clear(p.entries);
        p.more.hidden = true;
        p.summary.textContent = s.vaultExists ? 'Хранилище закрыто.' : 'Хранилища паролей ещё нет.';
        return;
      }
      // The core sorts, counts and searches the logins and sends the rows
      // for the search now in the field: a vault may hold tens of thousands.
      const v = s.vault;
      p.summary.textContent = 'Записей: ' + v.count + ' · слабых: ' + v.weak + ' · повторов: ' + v.reused +
        ' · в утечках: ' + v.breached;
      // Until the rows of the search now typed arrive, the ones shown stay.
      if (String(v.query || '') === p.query) drawRows(app, p, v);
      drawNever(app, p);
    },
    keys: ['vaultExists', 'vaultOpen', 'vaultMaster', 'vaultError', 'vault', 'vaultUndo', 'vaultBreachBusy',
      'vaultBreachError', 'vaultOrigin', 'vaultNever'],
  };

  // The buttons that hand a password to the page or store one take a click
  // only once their panel has stood for a moment: a key the page hid under
  // its own button opens this panel, and the second click of a double click
  // must not land on what the first one just brought up. The panel holds
  // `data-arming` until then.
  const kArmMs = 600;
  function arm(p) {
    clearTimeout(p.armTimer);
    p.armedAt = performance.now() + kArmMs;
    p.root.setAttribute('data-arming', '');
    p.armTimer = setTimeout(() => p.root.removeAttribute('data-arming'), kArmMs);
  }
  function whenArmed(p, act) {
    return (ev) => {
      if (!ev.isTrusted || performance.now() < p.armedAt) return;
      act(ev);
    };
  }

  // The address bar key's menu, also opened by a key beside a login field
  // in the page: the current site's logins with fill and copy, the password
  // generator for that field, and the way to the whole manager.
  const siteMenu = {
    build(app) {
      const p = U.panels.shell(app, 'pwmenu');
      arm(p);
      p.site = h('div.row-sub', { 'data-testid': 'pwmenu-site' });
      p.error = h('div.row-sub.pw-error', { role: 'alert' });
      p.copied = h('div.row-sub', { 'data-testid': 'pw-copied', role: 'status' });
      p.list = h('div.list', { 'data-testid': 'pwmenu-list' });
      p.master = field('password', 'Основной пароль', 'pwmenu-master');
      p.unlock = h('button.btn', { 'data-testid': 'pwmenu-unlock',
        onclick: () => { app.send({ cmd: 'vaultUnlock', password: p.master.value }); p.master.value = ''; } }, 'Открыть');
      p.master.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') p.unlock.click(); });
      p.gate = h('div.list-add', null, p.master, p.unlock);
      p.never = h('button.btn', { 'data-testid': 'pwmenu-never',
        onclick: () => app.send({ cmd: 'vaultNeverAdd', origin: String(app.state.vaultOrigin || '') }) },
        'Не предлагать сохранение здесь');
      p.manager = h('button.btn', { 'data-testid': 'pwmenu-manager',
        onclick: () => app.send({ cmd: 'panel', name: 'passwords' }) }, 'Все пароли');
      p.generate = h('button.btn', { 'data-testid': 'pwmenu-generate',
        onclick: whenArmed(p, () => app.send({ cmd: 'vaultGenerate' })) }, 'Сгенерировать пароль');
      p.body.append(p.site, p.error, p.copied, p.gate, p.list);
      p.root.append(h('footer.panel-foot', null, p.generate, p.never, p.manager));
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const origin = String(s.vaultOrigin || '');
      const open = !!s.vaultOpen && s.vault && Array.isArray(s.vault.entries);
      p.site.textContent = origin || 'У этой страницы нет сайта';
      p.error.textContent = String(s.vaultError || '');
      p.gate.hidden = open || !s.vaultExists || !s.vaultMaster;
      p.never.hidden = !origin || (Array.isArray(s.vaultNever) && s.vaultNever.includes(origin));
      p.generate.hidden = !origin || s.passwordGenerator === false;
      const list = clear(p.list);
      if (!open) {
        list.append(h('div.empty', null, s.vaultExists ? 'Хранилище закрыто.' : 'Хранилища паролей ещё нет.'));
        return;
      }
      const mine = s.vault.entries.filter((e) => origin && U.passwordRules.originMatches(e.origin, origin, s.passwordSubdomains === true));
      for (const e of mine) {
        list.append(h('div.row.pw-row', { 'data-testid': 'pwmenu-row', 'data-id': String(e.id) },
          h('div.row-text', null,
            h('div.row-title', null, String(e.username || 'Без логина')),
            h('div.row-sub', null, String(e.title || e.origin))),
          h('div.row-tools.always', null,
            h('button.btn.small', { 'data-testid': 'pwmenu-copy', onclick: () => copyPassword(app, p, e) }, 'Копировать'),
            h('button.btn.small.primary', { 'data-testid': 'pwmenu-fill',
              onclick: whenArmed(p, () => app.send({ cmd: 'vaultFill', id: e.id })) }, 'Подставить'))));
      }
      const wanted = p.copyAfter !== undefined && mine.find((e) => e.id === p.copyAfter);
      if (wanted && typeof wanted.password === 'string') {
        p.copyAfter = undefined;
        copyShown(app, p, wanted.id, wanted.password).then(() => app.send({ cmd: 'vaultHide' }));
      }
      if (!mine.length) list.append(h('div.empty', null, 'Для этого сайта паролей нет.'));
    },
    keys: ['vaultExists', 'vaultOpen', 'vaultMaster', 'vaultError', 'vault', 'vaultOrigin', 'vaultNever', 'passwordSubdomains',
      'passwordGenerator'],
  };

  // The offer to save or update a login the user just sent in a page. The
  // password itself never reaches this page; the answer names the offer by
  // its serial, and a new offer arms the buttons afresh.
  const saveOffer = {
    build(app) {
      const p = U.panels.shell(app, 'pwsave');
      p.title = h('div.row-title', { 'data-testid': 'pwsave-title' });
      p.origin = h('div.row-sub', { 'data-testid': 'pwsave-origin' });
      p.user = h('div.row-title', { 'data-testid': 'pwsave-user' });
      p.note = h('div.empty', { 'data-testid': 'pwsave-gone' }, 'Предложение сохранить пароль больше не действует.');
      const answer = (cmd) => whenArmed(p, () => {
        if (p.serial) app.send({ cmd, serial: p.serial });
      });
      p.save = h('button.btn.primary', { 'data-testid': 'pwsave-save', onclick: answer('vaultPromptSave') });
      p.never = h('button.btn', { 'data-testid': 'pwsave-never', onclick: answer('vaultPromptNever') },
        'Никогда для этого сайта');
      p.dismiss = h('button.btn', { 'data-testid': 'pwsave-dismiss', onclick: answer('vaultPromptDismiss') }, 'Закрыть');
      p.offer = h('div.list', null, p.title, p.origin,
        h('div.row.pw-row', null, h('div.row-text', null, p.user, h('div.row-sub', null, '••••••••'))));
      p.body.append(p.offer, p.note);
      p.root.append(h('footer.panel-foot', null, p.never, p.dismiss, p.save));
      return p;
    },
    draw(app, p) {
      const offer = app.state.vaultPrompt && typeof app.state.vaultPrompt === 'object' ? app.state.vaultPrompt : null;
      const serial = offer && Number.isSafeInteger(offer.serial) ? offer.serial : 0;
      if (serial !== p.serial) arm(p);
      p.serial = serial;
      p.offer.hidden = !serial;
      p.note.hidden = !!serial;
      for (const b of [p.save, p.never, p.dismiss]) b.hidden = !serial;
      if (!serial) return;
      const update = offer.kind === 'update';
      p.title.textContent = update ? 'Обновить пароль?' : 'Сохранить пароль?';
      p.origin.textContent = String(offer.origin || '');
      p.user.textContent = String(offer.username || '') || 'Без логина';
      p.save.textContent = update ? 'Обновить' : 'Сохранить';
    },
    keys: ['vaultPrompt'],
  };

  passwordsPanel.siteMenu = siteMenu;
  passwordsPanel.saveOffer = saveOffer;
  U.passwordsPanel = passwordsPanel;
})(globalThis);
