// The settings panel: every section of the settings schema, each control
// showing its view-model value and sending "set" or "toggle".
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;
  const S = U.settings;

  function row(control, input, extra) {
    return h('div.setting.setting-' + control.type, { 'data-setting': control.key || control.name },
      h('div.setting-text', null, h('div.setting-label', null, control.label), control.hint ? h('div.setting-hint', null, control.hint) : null),
      h('div.setting-input', null, input, extra || null));
  }

  // Each builder returns {el, update(state)}.
  const builders = {
    toggle(app, c) {
      const sw = h('button.switch', { role: 'switch', 'aria-label': c.label, onclick: () => app.send(S.commandFor(c)) }, h('span.knob'));
      const el = row(c, sw);
      el.classList.add('clickable');
      el.addEventListener('click', (e) => { if (!e.target.closest('.switch')) sw.click(); });
      return { el, update: (s) => { const on = S.toggleValue(s, c); sw.classList.toggle('on', on); sw.setAttribute('aria-checked', String(on)); } };
    },
    bool(app, c) {
      const sw = h('button.switch', { role: 'switch', 'aria-label': c.label });
      sw.append(h('span.knob'));
      sw.addEventListener('click', () => app.send(S.commandFor(c, !sw.classList.contains('on'))));
      return { el: row(c, sw), update: (s) => sw.classList.toggle('on', S.readPath(s, c.vm) === true) };
    },
    select(app, c) {
      const sel = h('select.select', { 'aria-label': c.label }, c.options.map(([v, label]) => h('option', { value: String(v) }, label)));
      sel.addEventListener('change', () => app.send(S.commandFor(c, sel.value)));
      return {
        el: row(c, sel),
        update: (s) => {
          const v = S.readPath(s, c.vm);
          const want = v === undefined || v === null ? String(c.options[0][0]) : String(v);
          if (document.activeElement !== sel) sel.value = c.options.some((o) => String(o[0]) === want) ? want : String(c.options[0][0]);
        },
      };
    },
    number(app, c) {
      const input = h('input.num', { type: 'number', min: c.min, max: c.max, step: c.step, 'aria-label': c.label });
      input.addEventListener('change', () => app.send(S.commandFor(c, input.value)));
      return { el: row(c, input, c.unit ? h('span.unit', null, c.unit) : null), update: (s) => { if (document.activeElement !== input) input.value = String(S.readPath(s, c.vm) ?? ''); } };
    },
    range(app, c) {
      const input = h('input.range', { type: 'range', min: c.min, max: c.max, step: 1, 'aria-label': c.label });
      const out = h('output.range-val');
      input.addEventListener('input', () => { out.textContent = input.value + (c.unit ? ' ' + c.unit : ''); });
      input.addEventListener('change', () => app.send(S.commandFor(c, Number(input.value))));
      return {
        el: row(c, input, out),
        update: (s) => {
          if (document.activeElement === input) return;
          const v = S.readPath(s, c.vm);
          input.value = String(typeof v === 'number' ? v : c.min);
          out.textContent = input.value + (c.unit ? ' ' + c.unit : '');
        },
      };
    },
    text(app, c) {
      const input = h('input.text', { type: 'text', placeholder: c.placeholder || '', spellcheck: 'false', 'aria-label': c.label });
      const commit = () => app.send(S.commandFor(c, input.value));
      input.addEventListener('change', commit);
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') input.blur(); });
      return { el: row(c, input), update: (s) => { if (document.activeElement !== input) input.value = String(S.readPath(s, c.vm) ?? ''); } };
    },
    secret(app, c) {
      const input = h('input.text', { type: 'password', spellcheck: 'false', autocomplete: 'off', 'aria-label': c.label });
      input.addEventListener('change', () => { app.send(S.commandFor(c, input.value)); input.value = ''; });
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') input.blur(); });
      const clearBtn = h('button.btn.small', { onclick: () => app.send(S.commandFor(c, '')) }, 'Удалить');
      return {
        el: row(c, input, clearBtn),
        update: (s) => {
          const set = S.readPath(s, c.vm) === true;
          input.placeholder = set ? 'Ключ задан — введите новый, чтобы заменить' : 'Не задан';
          clearBtn.hidden = !set;
        },
      };
    },
    color(app, c) {
      const input = h('input.color', { type: 'color', 'aria-label': c.label });
      const code = h('code.color-code');
      input.addEventListener('change', () => app.send(S.commandFor(c, input.value)));
      return {
        el: row(c, input, code),
        update: (s) => {
          const v = S.readPath(s, c.vm);
          if (U.merge.isHexColor(v)) { input.value = v.toLowerCase(); code.textContent = v.toLowerCase(); }
        },
      };
    },
    action(app, c) {
      const btn = h('button.btn' + (c.danger ? '.danger' : ''), {
        dataset: { cmd: c.cmd.cmd },
        onclick: () => {
          if (c.danger) U.panels.confirmThen(app, c.label + '?', 'Да', () => app.send(c.cmd));
          else app.send(c.cmd);
        },
      }, c.label);
      return { el: h('div.setting.setting-action', null, btn), update: () => {} };
    },
    list(app, c) {
      const items = h('div.chips');
      const input = h('input.text', { type: 'text', placeholder: c.placeholder || '', spellcheck: 'false' });
      const add = () => {
        if (input.value.trim()) app.send({ cmd: 'set', key: c.add, value: input.value.trim() });
        input.value = '';
      };
      input.addEventListener('keydown', (e) => { if (e.key === 'Enter') add(); });
      const el = h('div.setting.setting-list', null, h('div.setting-label', null, c.label), items,
        h('div.list-add', null, input, h('button.btn.small', { onclick: add }, 'Добавить')));
      return {
        el,
        update: (s) => {
          clear(items);
          const list = Array.isArray(S.readPath(s, c.vm)) ? S.readPath(s, c.vm) : [];
          for (const host of list) {
            if (typeof host !== 'string') continue;
            items.append(h('span.chip', null, host,
              h('button.chip-x', { title: 'Убрать', onclick: () => app.send({ cmd: 'set', key: c.remove, value: host }) }, icon('close'))));
          }
          if (!list.length) items.append(h('span.chip-empty', null, 'Список пуст'));
        },
      };
    },
  };

  function buildContent(app, p, query) {
    const content = clear(p.content);
    p.updaters = [];
    const sections = S.filterSections(query);
    for (const sec of sections) {
      const head = h('div.section-head', null, h('h3', null, sec.name),
        h('button.btn.small.ghost', { title: 'Вернуть настройки раздела к стандартным', onclick: () => app.send({ cmd: 'resetSection', section: sec.id }) }, 'Сбросить раздел'));
      const block = h('div.section', { id: 'set-' + sec.id, dataset: { section: sec.id } }, head);
      for (const g of sec.groups) {
        const card = h('div.card', null, h('h4.card-title', null, g.title));
        for (const c of g.controls) {
          const built = (builders[c.type] || builders.text)(app, c);
          card.append(built.el);
          p.updaters.push(built.update);
        }
        block.append(card);
      }
      content.append(block);
    }
    if (!sections.length) content.append(h('div.empty', null, 'Ничего не найдено.'));
    draw(app, p);
  }

  function build(app) {
    const p = U.panels.shell(app, 'settings', 'sheet');
    const nav = h('nav.settings-nav');
    p.content = h('div.settings-content');
    const search = h('input.search', { type: 'search', placeholder: 'Поиск настроек', spellcheck: 'false' });
    search.addEventListener('input', () => buildContent(app, p, search.value));
    p.head.insertBefore(h('div.search-wrap.head-search', null, icon('search'), search), p.head.lastChild);
    for (const sec of S.sections) {
      const link = h('button.nav-item', { dataset: { section: sec.id } }, icon(sec.icon), h('span', null, sec.name));
      link.addEventListener('click', () => {
        if (search.value) { search.value = ''; buildContent(app, p, ''); }
        const target = p.content.querySelector('#set-' + sec.id);
        if (target) p.content.scrollTo({ top: target.offsetTop - p.content.offsetTop - 8, behavior: 'smooth' });
      });
      nav.append(link);
    }
    p.content.addEventListener('scroll', () => {
      let current = S.sections[0].id;
      for (const el of p.content.querySelectorAll('.section')) {
        if (el.offsetTop - p.content.offsetTop - 40 <= p.content.scrollTop) current = el.dataset.section;
      }
      for (const n of nav.children) n.classList.toggle('active', n.dataset.section === current);
    });
    p.body.append(nav, p.content);
    buildContent(app, p, '');
    nav.firstChild.classList.add('active');
    return p;
  }

  function draw(app, p) {
    for (const u of p.updaters) u(app.state);
  }

  U.settingsPanel = { build, draw, keys: 'all', builders };
})(globalThis);
