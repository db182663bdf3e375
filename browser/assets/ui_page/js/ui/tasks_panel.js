// The task manager, the process monitor and the performance panel. Their
// figures are samples the core keeps fresh while one of them is open; the
// rows are updated in place, so a push between a press and its release never
// takes the button from under the pointer.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;
  const F = U.format;

  function num(v) { return typeof v === 'number' && Number.isFinite(v) ? v : null; }
  function text(v) { return typeof v === 'string' ? v : ''; }
  function list(v) { return Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []; }

  function decimal(n, digits) { return n.toFixed(digits).replace('.', ','); }

  function mb(v) {
    const n = num(v);
    if (n === null) return '—';
    if (n >= 1024) return decimal(n / 1024, 1) + ' ГБ';
    return decimal(n, n < 100 ? 1 : 0) + ' МБ';
  }
  function pct(v) {
    const n = num(v);
    return n === null ? '—' : decimal(n, 1) + ' %';
  }

  // What a tab row is doing, as the user sees it.
  function tabState(task, tab) {
    if (task.sleeping === true) return 'спит';
    if (task.frozen === true) return 'заморожена';
    if (tab && tab.active === true) return 'активна';
    return 'в фоне';
  }

  // A tab's process is ended through its web view; a row without one says why.
  function tabEndReason(task) {
    if (task.sleeping === true) return 'Вкладка спит — процесса нет';
    if (!num(task.pid)) return 'Процесса нет: страница не загружена';
    return '';
  }

  const kServices = {
    ui: ['Интерфейс браузера', 'Без него не работает окно браузера'],
    pane: ['Правая страница разделённого вида', 'Закройте разделённый вид, чтобы завершить его'],
    network: ['Сеть', 'Общий для всех вкладок — движок перезапускает его сам'],
    web: ['Процесс страниц', 'Не принадлежит вкладке — движок завершит его сам'],
    other: ['Служебный процесс', 'Не принадлежит вкладке — завершить его отсюда нельзя'],
  };
  function service(kind) { return kServices[kind] || kServices.other; }

  // Rows keyed by `key`, reused between draws; `make` builds one, `fill`
  // updates it. The list is re-ordered only when the order changed.
  function keyedRows(box, items, key, make, fill) {
    const old = box.rows || new Map();
    const rows = new Map();
    const want = [];
    for (const item of items) {
      const k = key(item);
      if (rows.has(k)) continue;
      const row = old.get(k) || make(item);
      fill(row, item);
      rows.set(k, row);
      want.push(row.el);
    }
    box.rows = rows;
    const now = [...box.children];
    if (now.length !== want.length || now.some((el, i) => el !== want[i])) {
      for (const el of now) if (!want.includes(el)) el.remove();
      want.forEach((el, i) => { if (box.children[i] !== el) box.insertBefore(el, box.children[i] || null); });
    }
  }

  // The action cell shows either a button or a reason; it is rebuilt only
  // when that choice changes.
  function setAction(row, reason, makeButton) {
    const sig = reason || 'button';
    if (row.actionSig === sig) return;
    row.actionSig = sig;
    clear(row.action);
    row.action.append(reason ? h('span.tm-why', { 'data-testid': 'tm-why' }, reason) : makeButton());
  }

  function figureLine(items) {
    return h('div.tm-figures', null, items.map(([label, el]) => h('div.tm-figure', null, h('div.tm-figure-label', null, label), el)));
  }

  function shell(app, name) {
    const p = U.panels.shell(app, name);
    p.root.classList.add('panel-wide');
    return p;
  }

  const tasks = {
    build(app) {
      const p = shell(app, 'tasks');
      p.memory = h('div.tm-value', { 'data-testid': 'tm-sys-memory' });
      p.ram = h('div.tm-value', { 'data-testid': 'tm-browser-ram' });
      p.cpu = h('div.tm-value', { 'data-testid': 'tm-browser-cpu' });
      p.procs = h('div.tm-value');
      p.head = h('div.tm-row.tm-head', null, h('span.tm-name', null, 'Задача'), h('span.tm-state', null, 'Состояние'),
        h('span.tm-num', null, 'Память'), h('span.tm-num', null, 'ЦП'), h('span.tm-num', null, 'PID'), h('span.tm-act'));
      p.tabs = h('div.tm-rows', { 'data-testid': 'tm-tabs' });
      p.services = h('div.tm-rows', { 'data-testid': 'tm-services' });
      p.list = h('div.list.tm-list', null, p.head, h('h3.group-title', null, 'Вкладки'), p.tabs,
        h('h3.group-title', null, 'Процессы движка'), p.services);
      p.body.append(figureLine([['Свободно в системе', p.memory], ['Браузер', p.ram], ['ЦП', p.cpu], ['Процессов', p.procs]]), p.list);
      p.root.append(h('footer.panel-foot', null,
        h('button.btn', { 'data-testid': 'tm-open-monitor', onclick: () => app.send({ cmd: 'panel', name: 'monitor' }) }, 'Монитор'),
        h('button.btn', { 'data-testid': 'tm-open-performance', onclick: () => app.send({ cmd: 'panel', name: 'performance' }) }, 'Производительность')));
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const total = num(s.memTotalMb), free = num(s.memFreeMb);
      p.memory.textContent = total ? mb(free) + ' из ' + mb(total) : '—';
      p.ram.textContent = mb(s.ram);
      p.cpu.textContent = pct(s.cpu);
      p.procs.textContent = String(num(s.procs) ?? '—');
      const tabsById = new Map(list(s.tabs).map((t) => [t.id, t]));
      keyedRows(p.tabs, list(s.tasks), (t) => t.id, (t) => {
        const row = { title: h('span.tm-title'), state: h('span.tm-state'), mem: h('span.tm-num'), cpu: h('span.tm-num'),
          pid: h('span.tm-num'), action: h('span.tm-act'), id: t.id };
        row.el = h('div.tm-row.tm-tab.link', { 'data-testid': 'tm-row', 'data-id': String(t.id) },
          h('span.tm-name', null, icon('globe', 'tm-icon'), row.title), row.state, row.mem, row.cpu, row.pid, row.action);
        // The row brings its tab to the front; its button does not.
        row.el.addEventListener('click', (e) => {
          if (!e.target.closest('button')) app.send({ cmd: 'selectTab', id: row.id });
        });
        return row;
      }, (row, t) => {
        row.title.textContent = text(t.title) || text(t.url);
        row.state.textContent = tabState(t, tabsById.get(t.id));
        row.el.classList.toggle('active', tabsById.get(t.id)?.active === true);
        row.mem.textContent = t.sleeping === true ? '—' : mb(t.mb);
        row.cpu.textContent = t.sleeping === true ? '—' : pct(t.cpu);
        row.pid.textContent = num(t.pid) ? String(t.pid) : '—';
        setAction(row, tabEndReason(t), () => h('button.btn.small.danger', {
          'data-testid': 'tm-end', onclick: () => app.send({ cmd: 'killTabProcess', id: row.id }),
        }, 'Завершить процесс'));
      });
      keyedRows(p.services, list(s.processes), (x) => x.pid, () => {
        const row = { name: h('span.tm-title'), state: h('span.tm-state'), mem: h('span.tm-num'), cpu: h('span.tm-num'),
          pid: h('span.tm-num'), action: h('span.tm-act') };
        row.el = h('div.tm-row.tm-service', { 'data-testid': 'tm-service' },
          h('span.tm-name', null, icon('memory', 'tm-icon'), row.name), row.state, row.mem, row.cpu, row.pid, row.action);
        return row;
      }, (row, x) => {
        const [name, why] = service(x.kind);
        row.name.textContent = name;
        row.el.dataset.kind = text(x.kind);
        row.state.textContent = 'служебный';
        row.mem.textContent = mb(x.mb);
        row.cpu.textContent = '—';
        row.pid.textContent = String(num(x.pid) ?? '—');
        setAction(row, why, null);
      });
      if (!p.services.children.length) p.services.append(h('div.empty.tm-none', null, 'Других процессов нет.'));
      else for (const e of p.services.querySelectorAll('.tm-none')) e.remove();
    },
    keys: ['tasks', 'tabs', 'processes', 'memTotalMb', 'memFreeMb', 'ram', 'cpu', 'procs'],
  };

  const monitor = {
    build(app) {
      const p = shell(app, 'monitor');
      p.ram = h('div.tm-value', { 'data-testid': 'mon-ram' });
      p.cpu = h('div.tm-value');
      p.free = h('div.tm-value');
      p.note = h('div.tm-note', { 'data-testid': 'mon-note' });
      p.metrics = h('button.btn.small', { 'data-testid': 'mon-metrics', onclick: () => app.send({ cmd: 'toggle', name: 'tabMetrics' }) },
        'Включить оценку памяти');
      p.rows = h('div.tm-rows', { 'data-testid': 'mon-rows' });
      p.list = h('div.list.tm-list', null,
        h('div.tm-row.tm-head', null, h('span.tm-name', null, 'Вкладка'), h('span.tm-num', null, 'Страница'),
          h('span.tm-num', null, 'Процесс'), h('span.tm-num', null, 'ЦП'), h('span.tm-num', null, 'Простой')),
        p.rows);
      p.body.append(figureLine([['Браузер', p.ram], ['ЦП', p.cpu], ['Свободно в системе', p.free]]),
        h('div.tm-note-line', null, p.note, p.metrics), p.list);
      return p;
    },
    draw(app, p) {
      const s = app.state;
      p.ram.textContent = mb(s.ram);
      p.cpu.textContent = pct(s.cpu);
      p.free.textContent = num(s.memFreePct) === null ? '—' : pct(s.memFreePct);
      const probing = s.tabMetrics !== false;
      p.note.textContent = probing ? 'Цифры обновляются, пока панель открыта.'
        : 'Оценка памяти по вкладкам выключена: память страниц не измеряется.';
      p.metrics.hidden = probing;
      keyedRows(p.rows, list(s.tabs), (t) => t.id, (t) => {
        const row = { title: h('span.tm-title'), heap: h('span.tm-num'), mem: h('span.tm-num'), cpu: h('span.tm-num'),
          idle: h('span.tm-num'), id: t.id };
        row.el = h('div.tm-row.link', { 'data-testid': 'mon-row', 'data-id': String(t.id) },
          h('span.tm-name', null, row.title), row.heap, row.mem, row.cpu, row.idle);
        row.el.addEventListener('click', () => app.send({ cmd: 'selectTab', id: row.id }));
        return row;
      }, (row, t) => {
        const asleep = t.sleeping === true;
        row.title.textContent = text(t.title) || text(t.url);
        row.el.classList.toggle('active', t.active === true);
        row.heap.textContent = asleep ? 'спит' : mb(t.heap);
        row.mem.textContent = asleep ? '—' : mb(t.private);
        row.cpu.textContent = asleep ? '—' : pct(t.cpu);
        const idle = num(t.idle) || 0;
        row.idle.textContent = idle ? idle + ' мин' : '—';
      });
    },
    keys: ['tabs', 'ram', 'cpu', 'memFreePct', 'tabMetrics'],
  };

  const kModes = [['balanced', 'Сбалансированный'], ['moderate', 'Умеренный'], ['max', 'Максимальный'], ['auto', 'Авто'], ['custom', 'Свои пороги']];
  const kAutoLevels = ['нет нехватки', 'слабая', 'заметная', 'сильная', 'острая'];

  function switchRow(label, testid, onClick) {
    const button = h('button.switch', { role: 'switch', 'aria-label': label, 'data-testid': testid, onclick: onClick }, h('span.knob'));
    const hint = h('div.setting-hint');
    const el = h('div.setting', null, h('div.setting-text', null, h('div.setting-label', null, label), hint), h('div.setting-input', null, button));
    return {
      el, hint,
      set(on) { button.classList.toggle('on', on); button.setAttribute('aria-checked', String(on)); },
    };
  }

  function infoRow(label, testid) {
    const value = h('div.setting-input.tm-info', { 'data-testid': testid });
    return { el: h('div.setting', null, h('div.setting-text', null, h('div.setting-label', null, label)), value), value };
  }

  const performance = {
    build(app) {
      const p = shell(app, 'performance');
      p.saver = switchRow('Memory Saver', 'perf-ms-switch', () => app.send({ cmd: 'toggle', name: 'memSaver' }));
      p.modes = {};
      const modes = h('div.tm-modes', { role: 'radiogroup', 'aria-label': 'Режим Memory Saver' });
      for (const [mode, label] of kModes) {
        p.modes[mode] = h('button.btn.small.tm-mode', { role: 'radio', 'data-testid': 'perf-mode-' + mode,
          onclick: () => app.send({ cmd: 'set', key: 'memorySaverMode', value: mode }) }, label);
        modes.append(p.modes[mode]);
      }
      p.thresholds = infoRow('Пороги сейчас', 'perf-thresholds');
      p.freed = infoRow('Освобождено', 'perf-freed');
      p.sleeping = infoRow('Спящих вкладок', 'perf-sleeping');
      p.rec = h('div.setting-hint', { 'data-testid': 'perf-rec' });
      p.recApply = h('button.btn.small', { 'data-testid': 'perf-rec-apply', onclick: () => app.send({ cmd: 'msApplyRec' }) }, 'Применить');
      p.energy = switchRow('Экономия энергии от батареи', 'perf-energy-switch', () => app.send({ cmd: 'toggle', name: 'energySaver' }));
      p.battery = infoRow('Питание', 'perf-battery');
      p.memory = infoRow('Память системы', 'perf-memory');
      p.browser = infoRow('Браузер', 'perf-browser');
      p.list = h('div.list.perf-list', null,
        h('div.card', null, h('h4.card-title', null, 'Память'), p.saver.el,
          h('div.setting.tm-modes-row', null, h('div.setting-text', null, h('div.setting-label', null, 'Режим')), modes),
          p.thresholds.el, p.freed.el, p.sleeping.el,
          h('div.setting', null, h('div.setting-text', null, h('div.setting-label', null, 'Рекомендация'), p.rec), h('div.setting-input', null, p.recApply))),
        h('div.card', null, h('h4.card-title', null, 'Энергия'), p.energy.el, p.battery.el),
        h('div.card', null, h('h4.card-title', null, 'Система'), p.memory.el, p.browser.el));
      p.body.append(p.list);
      p.root.append(h('footer.panel-foot', null,
        h('button.btn', { 'data-testid': 'perf-open-tasks', onclick: () => app.send({ cmd: 'panel', name: 'tasks' }) }, 'Диспетчер задач'),
        h('button.btn', { onclick: () => app.send({ cmd: 'panel', name: 'settings' }) }, 'Все настройки')));
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const on = s.memorySaver === true;
      p.saver.set(on);
      p.saver.hint.textContent = on ? 'Неактивные вкладки замораживаются и выгружаются.' : 'Вкладки не выгружаются.';
      const mode = text(s.memorySaverMode);
      for (const [m, b] of Object.entries(p.modes)) {
        b.classList.toggle('primary', on && m === mode);
        b.setAttribute('aria-checked', String(on && m === mode));
      }
      const freeze = num(s.freezeMinutes), discard = num(s.discardMinutes);
      let limits = on ? 'заморозка через ' + (freeze ?? '—') + ' мин, выгрузка через ' + (discard ?? '—') + ' мин' : 'не действуют';
      if (on && mode === 'auto') limits += ' (нехватка памяти: ' + (kAutoLevels[num(s.msAutoLevel) ?? 0] || kAutoLevels[0]) + ')';
      p.thresholds.value.textContent = limits;
      const evicted = num(s.msEvicted) ?? 0;
      p.freed.value.textContent = mb(num(s.msFreed) ?? 0) + ' · выгружено ' + evicted + ' ' + F.plural(evicted, 'вкладка', 'вкладки', 'вкладок');
      p.sleeping.value.textContent = String(num(s.sleeping) ?? 0);
      p.rec.textContent = text(s.recWhy);
      p.recApply.hidden = !text(s.recMode) || (on && text(s.recMode) === mode);
      p.energy.set(s.energySaver === true);
      p.energy.hint.textContent = s.energyLow === true ? 'Заряд низкий: вкладки выгружаются быстрее.'
        : 'Ниже ' + (num(s.energyThreshold) ?? '—') + ' % заряда вкладки выгружаются быстрее.';
      const battery = num(s.batteryPct);
      p.battery.value.textContent = battery === null ? 'от сети (батареи нет)'
        : 'батарея ' + battery + ' %' + (s.batteryCharging === true ? ', от сети' : ', разряжается');
      const total = num(s.memTotalMb);
      p.memory.value.textContent = total ? 'свободно ' + mb(s.memFreeMb) + ' из ' + mb(total) + ' (' + pct(s.memFreePct) + ')' : '—';
      p.browser.value.textContent = mb(s.ram) + ', ЦП ' + pct(s.cpu) + ', процессов: ' + (num(s.procs) ?? '—');
    },
    keys: ['memorySaver', 'memorySaverMode', 'freezeMinutes', 'discardMinutes', 'msAutoLevel', 'msFreed', 'msEvicted', 'sleeping',
      'recMode', 'recWhy', 'energySaver', 'energyLow', 'energyThreshold', 'batteryPct', 'batteryCharging', 'memTotalMb',
      'memFreeMb', 'memFreePct', 'ram', 'cpu', 'procs'],
  };

  U.tasksPanels = { tasks, monitor, performance };
})(globalThis);
