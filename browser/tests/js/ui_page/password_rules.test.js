const test = require('node:test');
const assert = require('node:assert/strict');
const { core } = require('./paths.js');
const R = require(core('password_rules.js'));

// A source that hands out the given values in order, then zeros.
function source(values) {
  let i = 0;
  return (array) => {
    for (let k = 0; k < array.length; k++) array[k] = i < values.length ? values[i++] : 0;
  };
}

test('the generator draws from the whole alphabet and redraws values past the last full round', () => {
  const size = R.kAlphabet.length;
  const limit = Math.floor(2 ** 32 / size) * size;
  assert.equal(size, 69);
  // Values at or above the limit are skipped; the rest map by remainder.
  const made = R.generatePassword(4, source([limit, 2 ** 32 - 1, 0, limit - 1, size + 1, 68]));
  assert.equal(made, R.kAlphabet[0] + R.kAlphabet[(limit - 1) % size] + R.kAlphabet[1] + R.kAlphabet[68]);
  for (const n of [16, 20, 24, 32]) {
    const real = R.generatePassword(n, (a) => require('node:crypto').getRandomValues(a));
    assert.equal(real.length, n);
    assert.ok([...real].every((c) => R.kAlphabet.includes(c)));
  }
});

test('origins match as the vault matches them', () => {
  const cases = [
    // saved, page, subdomains, expected
    ['https://a.test', 'https://a.test', false, true],
    ['HTTPS://A.test', 'https://a.test', false, true],
    ['https://a.test:443', 'https://a.test', false, true],
    ['http://a.test:80', 'http://a.test', false, true],
    ['https://a.test', 'https://www.a.test', false, false],
    ['https://a.test', 'https://www.a.test', true, true],
    ['https://a.test', 'https://www.a.test:8443', true, false],
    ['https://a.test', 'http://www.a.test', true, false],
    ['https://a.test', 'https://evila.test', true, false],
    ['https://www.a.test', 'https://a.test', true, false],
    ['http://1.2.3.4', 'http://5.1.2.3.4', true, false],
    ['http://127.0.0.1:8080', 'http://127.0.0.1:8080', true, true],
    ['http://127.0.0.1:8080', 'http://127.0.0.1:8081', true, false],
  ];
  for (const [saved, page, subdomains, expected] of cases) {
    assert.equal(R.originMatches(saved, page, subdomains), expected, `${saved} vs ${page} (${subdomains})`);
  }
});
