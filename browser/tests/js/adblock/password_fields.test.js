'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

const { lumraPwFields: F } = loadPiece('password_fields.js', {}, ['lumraPwFields']);

// A stand-in input: attributes as the page wrote them.
function input(attrs = {}, props = {}) {
  return {
    type: attrs.type || 'text',
    disabled: false,
    ...props,
    getAttribute: (name) => (name in attrs ? attrs[name] : null),
  };
}

const BOX = { width: 200, height: 24 };
const STYLE = { visibility: 'visible', display: 'inline-block', opacity: '1' };

test('a field counts as visible only when a person can see and use it', () => {
  const cases = [
    ['plain', input(), BOX, STYLE, true],
    ['disabled', input({}, { disabled: true }), BOX, STYLE, false],
    ['type hidden', input({ type: 'hidden' }, { type: 'hidden' }), BOX, STYLE, false],
    ['7 px wide', input(), { width: 7, height: 24 }, STYLE, false],
    ['7 px high', input(), { width: 200, height: 7 }, STYLE, false],
    ['8 by 8', input(), { width: 8, height: 8 }, STYLE, true],
    ['visibility hidden', input(), BOX, { ...STYLE, visibility: 'hidden' }, false],
    ['display none', input(), BOX, { ...STYLE, display: 'none' }, false],
    ['opacity 0', input(), BOX, { ...STYLE, opacity: '0' }, false],
    ['opacity 0.01', input(), BOX, { ...STYLE, opacity: '0.01' }, true],
  ];
  for (const [name, field, box, style, want] of cases) assert.equal(F.visibleBy(field, box, style), want, name);
});

test('a key shows for saved logins, or where the generator can make a new password', () => {
  const login = input({ type: 'password' });
  const signup = input({ type: 'password', autocomplete: 'New-Password' });
  const base = { count: 0, generator: true, private: false, privateFill: false };
  const cases = [
    // cfg, field, visible password fields in its form, shows
    ['empty vault, login form', base, login, 1, false],
    ['empty vault, autocomplete new-password', base, signup, 1, true],
    ['empty vault, two password fields', base, login, 2, true],
    ['generator off, registration form', { ...base, generator: false }, signup, 2, false],
    ['saved logins, login form', { ...base, count: 2 }, login, 1, true],
    ['private tab without private fill', { ...base, count: 2, private: true }, login, 1, false],
    ['private tab with private fill', { ...base, count: 2, private: true, privateFill: true }, login, 1, true],
  ];
  for (const [name, cfg, field, passwords, want] of cases)
    assert.equal(F.showsKey(cfg, F.asksNewPassword(field, passwords)), want, name);
});

test('the user name field is the best scored input of the form, not the last text field', () => {
  const search = input({ name: 'q', placeholder: 'Поиск' });
  const email = input({ type: 'email', name: 'contact' });
  const login = input({ name: 'login' });
  const auto = input({ autocomplete: 'username', name: 'x' });
  const code = input({ name: 'otp' });
  const cases = [
    ['a login field before an unrelated one', [login, code], login],
    ['autocomplete username beats the name words', [login, auto], auto],
    ['type email beats the name words', [login, email], email],
    ['autocomplete email', [code, input({ autocomplete: 'email' })], 1],
    ['words in id or placeholder', [search, input({ id: 'userId' })], 1],
    ['a tie goes to the earlier input', [search, code], search],
    ['submit, button, hidden and password inputs never count',
      [input({ type: 'submit', name: 'login' }), input({ type: 'button', name: 'user' }),
        input({ type: 'hidden', name: 'email' }), input({ type: 'password', name: 'login' })], null],
    ['no inputs', [], null],
  ];
  for (const [name, inputs, want] of cases) {
    const expected = typeof want === 'number' ? inputs[want] : want;
    assert.equal(F.pickUsername(inputs), expected, name);
  }
  assert.equal(F.usernameScore(input({ autocomplete: 'username', type: 'email', name: 'user' })), 13);
});
