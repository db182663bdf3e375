// The looks block of the appearance settings: the built-in presets, the
// user's saved looks (apply, rename, delete), saving the current look under
// a name, theme files out and in, and the reset of the appearance.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;

  function swatch(look) {
    const a = U.merge.isHexColor(look.accent) ? look.accent : '#4fd1ff';
    const b = U.merge.isHexColor(look.accent2) ? look.accent2 : '#8b7cff';
    return h('span.look-swatch', { style: { background: 'linear-gradient(135deg, ' + a + ' 50%, ' + b + ' 50%)' } });
  }

  function savedRow(app, look) {
    const name = String(look.name || '');
    return h('div.look-saved', { 'data-testid': 'look-saved', 'data-name': name }, swatch(look),
      h('span.look-name', null, name),
      h('div.row-tools.always', null,
        h('button.btn.small', { 'data-testid': 'look-apply', onclick: () => app.send({ cmd: 'themeApply', name }) }, 'Применить'),
        h('button.icon-btn', { title: 'Переименовать', 'data-testid': 'look-rename',
          onclick: () => U.panels.promptText(app, 'Переименовать оформление', 'Название', name,
            (v) => { if (v.trim()) app.send({ cmd: 'themeRename', old: name, name: v }); }) }, icon('edit')),
        h('button.icon-btn', { title: 'Удалить', 'data-testid': 'look-delete',
          onclick: () => U.panels.confirmThen(app, 'Удалить оформление «' + name + '»?', 'Удалить',
            () => app.send({ cmd: 'themeDelete', name })) }, icon('trash'))));
  }

  function looksBlock(app, c) {
    const presets = h('div.look-presets');
    const saved = h('div.look-list');
    const nameInput = h('input.text', { type: 'text', placeholder: 'Название оформления', spellcheck: 'false',
      maxlength: 40, 'data-testid': 'look-name', 'aria-label': 'Название оформления' });
    const save = () => {
      app.send({ cmd: 'themeSave', name: nameInput.value });
      nameInput.value = '';
    };
    nameInput.addEventListener('keydown', (e) => { if (e.key === 'Enter') save(); });
    const el = h('div.setting.setting-looks', { 'data-setting': 'looks' },
      h('div.setting-label', null, c.label),
      presets,
      h('div.list-add', null, nameInput, h('button.btn.small', { 'data-testid': 'look-save', onclick: save }, 'Сохранить текущее')),
      saved,
      h('div.look-actions', null,
        h('button.btn.small', { 'data-testid': 'look-export', onclick: () => app.send({ cmd: 'themeExport' }) }, 'Экспорт в файл'),
        h('button.btn.small', { 'data-testid': 'look-import', onclick: () => app.send({ cmd: 'themeImport' }) }, 'Импорт из файла'),
        h('button.btn.small.danger', { 'data-testid': 'look-reset',
          onclick: () => U.panels.confirmThen(app, 'Сбросить оформление?', 'Сбросить', () => app.send({ cmd: 'themeReset' })) }, 'Сбросить оформление')));
    let sig = '';
    return {
      el,
      update: (s) => {
        const list = Array.isArray(s.themePresets) ? s.themePresets : [];
        const looks = Array.isArray(s.themes) ? s.themes.filter((t) => t && typeof t === 'object') : [];
        const next = JSON.stringify([list, looks]);
        if (next === sig) return;
        sig = next;
        clear(presets);
        for (const p of list) {
          if (!p || typeof p.id !== 'string') continue;
          presets.append(h('button.btn.small.look-preset', { 'data-testid': 'look-preset', 'data-id': p.id,
            onclick: () => app.send({ cmd: 'themePreset', id: p.id }) }, String(p.name || p.id)));
        }
        clear(saved);
        for (const look of looks) saved.append(savedRow(app, look));
        if (!looks.length) saved.append(h('div.chip-empty', null, 'Сохранённых оформлений пока нет.'));
      },
    };
  }

  U.settingsPanel.builders.looks = looksBlock;
})(globalThis);
