const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const F = require(core('format.js'));

test('Russian plural forms', () => {
  const forms = (n) => F.plural(n, 'вкладка', 'вкладки', 'вкладок');
  assert.deepEqual([1, 2, 4, 5, 11, 12, 14, 21, 22, 25, 101, 111, 0].map(forms),
    ['вкладка', 'вкладки', 'вкладки', 'вкладок', 'вкладок', 'вкладок', 'вкладок', 'вкладка', 'вкладки', 'вкладок', 'вкладка', 'вкладок', 'вкладок']);
});

test('sizes, speeds and durations', () => {
  assert.equal(F.formatBytes(0), '0 Б');
  assert.equal(F.formatBytes(-5), '0 Б');
  assert.equal(F.formatBytes(1023), '1023 Б');
  assert.equal(F.formatBytes(1536), '1,5 КБ');
  assert.equal(F.formatBytes(91226112), '87 МБ');
  assert.equal(F.formatSpeed(3250000), '3,1 МБ/с');
  assert.equal(F.formatDuration(42), '42 с');
  assert.equal(F.formatDuration(600), '10 мин');
  assert.equal(F.formatDuration(3900), '1 ч 05 мин');
});

test('history is grouped by day, newest first', () => {
  const now = new Date(2026, 11, 16, 12, 0, 0);
  const at = (d, h) => Math.floor(new Date(2026, 11, d, h).getTime() / 1000);
  const history = [
    { url: 'a', ts: Math.floor(new Date(2025, 0, 3, 9).getTime() / 1000) },
    { url: 'b', ts: at(3, 9) }, { url: 'c', ts: at(15, 22) }, { url: 'd', ts: at(16, 8) }, { url: 'e', ts: at(16, 11) },
  ];
  const groups = F.groupByDay(history, now);
  assert.deepEqual(groups.map((g) => g.label), ['Сегодня', 'Вчера', '3 декабря', '3 января 2025']);
  assert.deepEqual(groups[0].entries.map((e) => e.url), ['e', 'd']);
});

test('hosts and the address field text', () => {
  assert.equal(F.hostOf('https://User@Example.COM:8080/a?b'), 'example.com');
  assert.equal(F.hostOf('http://[::1]:80/'), '[::1]');
  assert.equal(F.hostOf('lumra://newtab'), 'newtab');
  assert.equal(F.hostOf('about:blank'), '');
  assert.equal(F.addressText('lumra://newtab'), '');
  assert.equal(F.addressText(''), '');
  assert.equal(F.addressText('lumra://settings'), 'lumra://settings');
});

test('download lines by state', () => {
  const base = { url: 'https://files.example.org/a.zip', bytes: 1048576, total: 4194304, speed: 1048576 };
  assert.equal(F.downloadLine({ ...base, state: 'progress' }), '1,0 МБ из 4,0 МБ · 1,0 МБ/с · осталось 3 с');
  assert.equal(F.downloadLine({ ...base, total: -1, speed: 0, state: 'progress' }), '1,0 МБ');
  assert.equal(F.downloadLine({ ...base, state: 'completed' }), '4,0 МБ · files.example.org');
  assert.equal(F.downloadLine({ ...base, state: 'blocked', reason: 'опасный тип файла' }), 'Задержано проверкой: опасный тип файла');
  assert.equal(F.downloadFraction({ bytes: 5, total: -1 }), null);
  assert.equal(F.downloadFraction({ bytes: 8, total: 4 }), 1);
});

test('a long selection is cut to 30 characters for a menu label', () => {
  assert.equal(F.shortSelection('  коротко  '), 'коротко');
  assert.equal(F.shortSelection('температура воздуха в выходные дни по области'), 'температура воздуха в выходные…');
  assert.equal(F.shortSelection('a'.repeat(29) + ' b'), 'a'.repeat(29) + '…');
});
