// Texts the page builds from numbers, times and addresses. Pure: no DOM.
(function (exports) {
  'use strict';

  // Russian plural form: 1 вкладка, 2 вкладки, 5 вкладок, 21 вкладка.
  function plural(n, one, few, many) {
    const a = Math.abs(Math.trunc(n)) % 100;
    const b = a % 10;
    if (a >= 11 && a <= 14) return many;
    if (b === 1) return one;
    if (b >= 2 && b <= 4) return few;
    return many;
  }

  function decimal(value, digits) {
    return value.toFixed(digits).replace('.', ',');
  }

  function formatBytes(bytes) {
    const n = typeof bytes === 'number' && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
    if (n < 1024) return Math.round(n) + ' Б';
    const units = ['КБ', 'МБ', 'ГБ', 'ТБ'];
    let v = n / 1024;
    let i = 0;
    while (v >= 1024 && i < units.length - 1) {
      v /= 1024;
      i++;
    }
    return decimal(v, v < 10 ? 1 : 0) + ' ' + units[i];
  }

  function formatSpeed(bytesPerSecond) {
    return formatBytes(bytesPerSecond) + '/с';
  }

  // "5 с", "3 мин", "2 ч 05 мин".
  function formatDuration(seconds) {
    const s = Math.max(0, Math.round(seconds || 0));
    if (s < 60) return s + ' с';
    if (s < 3600) return Math.round(s / 60) + ' мин';
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    return h + ' ч ' + String(m).padStart(2, '0') + ' мин';
  }

  const kMonths = ['января', 'февраля', 'марта', 'апреля', 'мая', 'июня', 'июля',
    'августа', 'сентября', 'октября', 'ноября', 'декабря'];

  function startOfDay(date) {
    return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
  }

  // Heading of the day of a Unix time: "Сегодня", "Вчера", "3 марта",
  // "3 марта 2024" for another year.
  function dayLabel(unixSeconds, now) {
    const when = new Date(unixSeconds * 1000);
    const today = now instanceof Date ? now : new Date();
    const days = Math.round((startOfDay(today) - startOfDay(when)) / 86400000);
    if (days === 0) return 'Сегодня';
    if (days === 1) return 'Вчера';
    const base = when.getDate() + ' ' + kMonths[when.getMonth()];
    return when.getFullYear() === today.getFullYear() ? base : base + ' ' + when.getFullYear();
  }

  function timeLabel(unixSeconds) {
    const d = new Date(unixSeconds * 1000);
    return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
  }

  // History entries (oldest first, as the view model sends them) as days,
  // newest day and newest entry first.
  function groupByDay(history, now) {
    const groups = [];
    let current = null;
    for (let i = (history || []).length - 1; i >= 0; i--) {
      const entry = history[i];
      if (!entry || typeof entry !== 'object') continue;
      const label = dayLabel(Number(entry.ts) || 0, now);
      if (!current || current.label !== label) {
        current = { label, entries: [] };
        groups.push(current);
      }
      current.entries.push(entry);
    }
    return groups;
  }

  // The host of an address, "" when it has none.
  function hostOf(url) {
    const m = /^[a-z][a-z0-9+.-]*:\/\/(?:[^@/?#]*@)?(\[[^\]]*\]|[^:/?#]*)/i.exec(typeof url === 'string' ? url : '');
    return m ? m[1].toLowerCase() : '';
  }

  // What the address field shows for an address: nothing for the new-tab
  // page, the address itself otherwise.
  function addressText(url) {
    if (typeof url !== 'string' || url === '' || url.startsWith('lumra://newtab')) return '';
    return url;
  }

  // One line under a download's name.
  function downloadLine(d) {
    const state = d && d.state;
    const bytes = Number(d && d.bytes) || 0;
    const total = Number(d && d.total);
    switch (state) {
      case 'progress': {
        const parts = [];
        parts.push(total > 0 ? formatBytes(bytes) + ' из ' + formatBytes(total) : formatBytes(bytes));
        if (d.speed > 0) {
          parts.push(formatSpeed(d.speed));
          if (total > bytes) parts.push('осталось ' + formatDuration((total - bytes) / d.speed));
        }
        return parts.join(' · ');
      }
      case 'paused': return 'Приостановлено · ' + formatBytes(bytes) + (total > 0 ? ' из ' + formatBytes(total) : '');
      case 'completed': return formatBytes(total > 0 ? total : bytes) + ' · ' + (hostOf(d.url) || 'готово');
      case 'canceled': return 'Отменено';
      case 'interrupted': return 'Прервано' + (d.reason ? ': ' + d.reason : '');
      case 'blocked': return 'Задержано проверкой' + (d.reason ? ': ' + d.reason : '');
      default: return '';
    }
  }

  // Share of a download done, 0..1, or null when the size is not known.
  function downloadFraction(d) {
    const total = Number(d && d.total);
    if (!(total > 0)) return null;
    return Math.max(0, Math.min(1, (Number(d.bytes) || 0) / total));
  }

  // A selection cut for a menu label: at most 30 characters, trailing white
  // space removed, then an ellipsis.
  function shortSelection(text) {
    const chars = Array.from(typeof text === 'string' ? text.trim() : '');
    if (chars.length <= 30) return chars.join('');
    return chars.slice(0, 30).join('').replace(/\s+$/u, '') + '…';
  }

  const api = {
    plural, formatBytes, formatSpeed, formatDuration, dayLabel, timeLabel, groupByDay,
    hostOf, addressText, downloadLine, downloadFraction, shortSelection,
  };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).format = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
