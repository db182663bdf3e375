// The profile panel: every profile with its colour and initial, which one
// this window runs and which run in another window; opening, creating,
// renaming, recolouring and deleting profiles, and the guest session.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;

  function avatar(p) {
    const color = U.merge.isHexColor(p.color) ? p.color : '#5f6368';
    return h('span.profile-avatar', { style: { background: color } }, String(p.initial || '?'));
  }

  function row(app, p) {
    const own = p.id === app.state.profileId;
    const mark = own ? 'Это окно' : p.running ? 'Открыт' : '';
    const color = h('input.color', { type: 'color', title: 'Цвет профиля', 'data-testid': 'profile-color',
      value: U.merge.isHexColor(p.color) ? p.color.toLowerCase() : '#4285f4' });
    color.addEventListener('change', () => app.send({ cmd: 'editProfile', id: p.id, name: p.name, color: color.value }));
    const tools = h('div.row-tools.always', null,
      own ? null : h('button.btn.small', { 'data-testid': 'profile-open', onclick: () => app.send({ cmd: 'openProfile', id: p.id }) },
        p.running ? 'Перейти' : 'Открыть'),
      app.state.guest ? null : color,
      app.state.guest ? null : h('button.icon-btn', { title: 'Переименовать', 'data-testid': 'profile-rename',
        onclick: () => U.panels.promptText(app, 'Переименовать профиль', 'Название', p.name,
          (v) => { if (v.trim()) app.send({ cmd: 'editProfile', id: p.id, name: v }); }) }, icon('edit')),
      own || p.isDefault || app.state.guest ? null : h('button.icon-btn', { title: 'Удалить', 'data-testid': 'profile-delete',
        onclick: () => U.panels.confirmThen(app, 'Удалить профиль «' + p.name + '» со всеми его данными?', 'Удалить',
          () => app.send({ cmd: 'deleteProfile', id: p.id })) }, icon('trash')));
    return h('div.row.profile-row' + (own ? '.current' : ''), { 'data-testid': 'profile-row', 'data-id': p.id, 'data-running': String(!!p.running) },
      avatar(p), h('div.row-text', null, h('div.row-title', null, String(p.name || p.id)), h('div.row-sub', null, mark)), tools);
  }

  const profilePanel = {
    build(app) {
      const p = U.panels.shell(app, 'profile');
      p.list = h('div.list');
      p.name = h('input.text', { type: 'text', placeholder: 'Имя нового профиля', spellcheck: 'false', maxlength: 40,
        'data-testid': 'profile-name', 'aria-label': 'Имя нового профиля' });
      p.color = h('input.color', { type: 'color', value: '#4285f4', 'aria-label': 'Цвет нового профиля' });
      const add = () => {
        if (!p.name.value.trim()) return;
        app.send({ cmd: 'addProfile', name: p.name.value, color: p.color.value });
        p.name.value = '';
      };
      p.name.addEventListener('keydown', (e) => { if (e.key === 'Enter') add(); });
      p.add = h('div.list-add.profile-add', null, p.name, p.color, h('button.btn.small', { 'data-testid': 'profile-add', onclick: add }, 'Создать'));
      p.body.append(p.list, p.add);
      p.root.append(h('footer.panel-foot', null,
        h('button.btn', { 'data-testid': 'profile-guest', onclick: () => app.send({ cmd: 'openGuest' }) }, 'Гостевой режим')));
      return p;
    },
    draw(app, p) {
      const list = clear(p.list);
      const rows = Array.isArray(app.state.profiles) ? app.state.profiles.filter((r) => r && typeof r.id === 'string') : [];
      for (const r of rows) list.append(row(app, r));
      p.add.hidden = !!app.state.guest;
    },
    keys: ['profiles', 'profileId', 'guest'],
  };

  U.profilePanel = profilePanel;
})(globalThis);
