// Items of the page context menu for the data the core hands over, and of
// the page's own small menus. Pure: no DOM. A null item is a separator.
(function (exports) {
  'use strict';

  const shortSelection = (typeof module === 'object' && module.exports)
    ? require('./format.js').shortSelection
    : (t) => exports.LumraUi.format.shortSelection(t);

  function text(v) {
    return typeof v === 'string' ? v : '';
  }

  function item(label, act, disabled) {
    return { label, act, disabled: !!disabled };
  }

  function contextMenuItems(data) {
    const d = data && typeof data === 'object' ? data : {};
    const sel = text(d.sel);
    const link = text(d.link);
    const src = text(d.src);
    if (d.editable === true) {
      return [
        item('Отменить', 'undo'), item('Вернуть', 'redo'), null,
        item('Вырезать', 'cut', !sel), item('Копировать', 'copy', !sel),
        item('Вставить', 'paste', d.paste !== true), item('Удалить', 'delete', !sel), null,
        item('Выделить всё', 'selectall'),
      ];
    }
    if (sel.trim()) {
      const engine = text(d.engineName) || 'DuckDuckGo';
      return [
        item('Копировать', 'copy'), null,
        item('Искать «' + shortSelection(sel) + '» в ' + engine, 'sel.search'),
      ];
    }
    if (d.kind === 1 && src) {
      const items = [
        item('Открыть изображение в новой вкладке', 'img.open'), item('Сохранить изображение', 'img.save'),
        item('Копировать адрес изображения', 'img.copyurl'), null,
        item('Открыть изображение в приватной вкладке', 'img.private'),
      ];
      if (link) items.push(null, item('Открыть ссылку в новой вкладке', 'link.open'));
      return items;
    }
    if (link) {
      return [
        item('Открыть ссылку в новой вкладке', 'link.open'), item('Открыть ссылку в приватной вкладке', 'link.private'), null,
        item('Сохранить ссылку', 'link.save'), item('Копировать ссылку', 'link.copy'),
      ];
    }
    return [
      item('Назад', 'back', d.back !== true), item('Вперёд', 'forward', d.forward !== true), item('Обновить', 'reload'), null,
      item('Сохранить страницу', 'savepage'), item('Печать…', 'print'), null,
      item('Исходный код страницы', 'viewsource'), item('Исследовать элемент', 'inspect'),
    ];
  }

  // The "ctxAct" command for a chosen item: the action and the place
  // clicked, taken from the data the menu was opened with.
  function contextCommand(act, data) {
    const d = data && typeof data === 'object' ? data : {};
    return { cmd: 'ctxAct', act, ctx: { link: text(d.link), src: text(d.src), sel: text(d.sel), page: text(d.page) } };
  }

  // The menu of a tab in the strip: each item is a command to send.
  function tabMenuItems(tab, tabs, groups) {
    const id = tab.id;
    const list = Array.isArray(tabs) ? tabs : [];
    const index = list.findIndex((t) => t && t.id === id);
    const items = [
      { label: 'Новая вкладка справа', cmd: { cmd: 'newTab', after: id } },
      { label: 'Обновить', cmd: { cmd: 'reloadTab', id } },
      { label: 'Дублировать', cmd: { cmd: 'dupTab', id } },
      { label: tab.pinned ? 'Открепить' : 'Закрепить', cmd: { cmd: 'pinTab', id } },
      { label: tab.muted ? 'Включить звук' : 'Выключить звук', cmd: { cmd: 'muteTab', id } },
      null,
    ];
    if (tab.group) items.push({ label: 'Убрать из группы «' + tab.group + '»', cmd: { cmd: 'tabGroup', id, name: '' } });
    for (const g of groups || []) {
      if (g !== tab.group) items.push({ label: 'В группу «' + g + '»', cmd: { cmd: 'tabGroup', id, name: g } });
    }
    items.push({ label: 'В новую группу…', prompt: 'group', id });
    if (groups && groups.length) items.push({ label: 'Все группы…', cmd: { cmd: 'panel', name: 'groups' } });
    if (tab.split) {
      items.push({ label: 'Поменять стороны', cmd: { cmd: 'splitSwap', id } });
      // Swapped, the second page stands on the left.
      items.push({ label: tab.split.flipped ? 'Закрыть левую панель' : 'Закрыть правую панель', cmd: { cmd: 'splitClose', id } });
    } else {
      items.push({ label: 'Разделить экран', cmd: { cmd: 'splitOpen', id, url: 'lumra://newtab', title: 'Новая вкладка' } });
    }
    items.push(null);
    items.push({ label: 'Выгрузить из памяти', cmd: { cmd: 'discardTab', id }, disabled: tab.canDiscard === false });
    items.push(null);
    items.push({ label: 'Закрыть вкладку', cmd: { cmd: 'closeTab', id } });
    items.push({ label: 'Закрыть другие вкладки', cmd: { cmd: 'closeOtherTabs', id }, disabled: list.length < 2 });
    items.push({ label: 'Закрыть вкладки справа', cmd: { cmd: 'closeTabsRight', id }, disabled: index < 0 || index >= list.length - 1 });
    return items;
  }

  // Group names in strip order, each once.
  function groupNames(tabs) {
    const seen = [];
    for (const t of Array.isArray(tabs) ? tabs : []) {
      if (t && typeof t.group === 'string' && t.group && !seen.includes(t.group)) seen.push(t.group);
    }
    return seen;
  }

  const api = { contextMenuItems, contextCommand, tabMenuItems, groupNames };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).ctxmenu = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
