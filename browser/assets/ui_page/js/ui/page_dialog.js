// The questions web pages put to the user: alert, confirm, prompt, the
// leave-page question and a site's login. The core names the active tab's
// first one in "pageDialog"; it is drawn here in Russian over the page, and
// only a click or key of the user on it answers. A fresh question takes no
// click for a moment, so a click already on its way to the page (the page
// asked just under the pointer) cannot answer it.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, clear } = U.dom;

  const kArmMs = 400;
  const kLongText = 3000;

  function siteName(site) {
    const host = U.format.hostOf ? U.format.hostOf(site) : '';
    return host || site || 'страница';
  }

  function titleOf(d) {
    if (d.kind === 'login') return 'Вход на сайт ' + (d.site || '');
    if (d.kind === 'leave') return 'Покинуть страницу?';
    return 'Страница ' + siteName(d.site) + ' сообщает';
  }

  function bodyText(d) {
    if (d.kind === 'leave') return 'Изменения, которые вы внесли, могут не сохраниться.';
    if (d.kind === 'login') {
      const realm = d.text ? 'Сайт просит имя пользователя и пароль: «' + d.text + '».' : 'Сайт просит имя пользователя и пароль.';
      return d.retry ? 'Имя или пароль не подошли. ' + realm : realm;
    }
    const text = String(d.text || '');
    return text.length > kLongText ? text.slice(0, kLongText) + '…' : text;
  }

  function labels(d) {
    if (d.kind === 'alert') return { ok: 'ОК', cancel: null };
    if (d.kind === 'leave') return { ok: 'Покинуть', cancel: 'Остаться' };
    if (d.kind === 'login') return { ok: 'Войти', cancel: 'Отмена' };
    return { ok: 'ОК', cancel: 'Отмена' };
  }

  function build(app, d) {
    const box = app.els.pageDialog;
    clear(box);
    const armedAt = performance.now() + kArmMs;
    const armed = () => performance.now() >= armedAt;
    const fields = [];
    if (d.kind === 'prompt') {
      fields.push(h('input.text', { type: 'text', value: d.value || '', spellcheck: 'false', autocomplete: 'off', 'data-testid': 'page-dialog-text' }));
    } else if (d.kind === 'login') {
      fields.push(h('input.text', { type: 'text', value: d.value || '', spellcheck: 'false', autocomplete: 'off', 'aria-label': 'Имя пользователя', placeholder: 'Имя пользователя', 'data-testid': 'page-dialog-user' }));
      fields.push(h('input.text', { type: 'password', value: '', autocomplete: 'off', 'aria-label': 'Пароль', placeholder: 'Пароль', 'data-testid': 'page-dialog-password' }));
    }
    const answer = (ok) => {
      if (!armed() || app.local.pageDialog !== d.serial) return;
      app.local.pageDialog = null;
      const msg = { cmd: 'pageDialog', tab: d.tab, serial: d.serial, ok };
      if (ok && d.kind === 'prompt') msg.text = fields[0].value;
      if (ok && d.kind === 'login') { msg.text = fields[0].value; msg.password = fields[1].value; }
      box.hidden = true;
      clear(box);
      app.reportOverlays();
      app.send(msg);
    };
    const lab = labels(d);
    const okButton = h('button.btn.primary', { type: 'submit', 'data-testid': 'page-dialog-ok' }, lab.ok);
    const cancelButton = lab.cancel ? h('button.btn', { type: 'button', 'data-testid': 'page-dialog-cancel', onclick: () => answer(false) }, lab.cancel) : null;
    const waiting = Number(d.waiting) > 1 ? h('p.page-dialog-more', null, 'Ещё вопросов от страницы: ' + (Number(d.waiting) - 1)) : null;
    const form = h('form.dialog-form.page-dialog', { role: 'alertdialog', 'aria-label': titleOf(d), 'data-testid': 'page-dialog', 'data-kind': d.kind },
      h('h3', null, titleOf(d)),
      h('p.page-dialog-text', { 'data-testid': 'page-dialog-message' }, bodyText(d)),
      fields, waiting,
      h('div.dialog-actions', null, cancelButton, okButton));
    form.addEventListener('submit', (e) => { e.preventDefault(); answer(true); });
    form.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { e.stopPropagation(); e.preventDefault(); answer(d.kind === 'alert'); }
    });
    box.append(form);
    box.hidden = false;
    app.local.pageDialog = d.serial;
    place(app);
    setTimeout(() => { if (app.local.pageDialog === d.serial) form.dataset.armed = '1'; }, kArmMs);
    app.reportOverlays();
    // The keyboard comes here unless the user is typing in a field of this
    // page (the address bar): keys meant for it must not answer the page.
    const active = document.activeElement;
    const typing = active && active !== document.body && !box.contains(active) &&
      (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement);
    if (!typing) requestAnimationFrame(() => (fields[0] || okButton).focus());
  }

  // Draws the question the core names, or takes it away.
  function sync(app) {
    const d = app.state.pageDialog;
    const box = app.els.pageDialog;
    if (!d || typeof d !== 'object' || typeof d.serial !== 'number') {
      if (app.local.pageDialog !== null && app.local.pageDialog !== undefined) {
        app.local.pageDialog = null;
        box.hidden = true;
        clear(box);
      }
      return;
    }
    if (app.local.pageDialog === d.serial) return;
    build(app, d);
  }

  // Over an open side panel the question sits inside it (as the page's own
  // small dialogs do): reported as an overlay of its own it would make the
  // core close the panel, and a page asking again and again would keep it shut.
  function place(app) {
    const box = app.els.pageDialog;
    const panel = U.panels.panelRect(app);
    box.classList.toggle('in-panel', !!panel);
    const form = box.firstChild;
    if (panel && form) {
      form.style.width = Math.min(420, panel.w - 24) + 'px';
      box.style.left = panel.x + (panel.w - box.offsetWidth) / 2 + 'px';
      box.style.top = panel.y + 56 + 'px';
    } else {
      if (form) form.style.width = '';
      box.style.left = box.style.top = '';
    }
    return !!panel;
  }

  function rect(app) {
    const box = app.els.pageDialog;
    if (!box || box.hidden || !box.firstChild) return null;
    return place(app) ? null : U.dom.layoutRect(box);
  }

  U.pageDialog = { sync, rect };
})(globalThis);
