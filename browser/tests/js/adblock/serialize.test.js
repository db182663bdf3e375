'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPiece } = require('./load_piece.js');

function serializer() {
  return loadPiece('serialize.js', {}, ['lumraSerialize']).lumraSerialize;
}

test('writes the JSON of plain messages', () => {
  const write = serializer();
  const samples = [
    { tw: 'pointer', secret: 's3cret' },
    { a: [1, 2.5, -3, true, false, null], b: { c: 'x"y\\z\n\t\u0001' }, d: '' },
    [],
    {},
    'text',
  ];
  for (const v of samples) assert.deepEqual(JSON.parse(write(v)), v);
  assert.equal(write({ n: NaN, i: Infinity, u: undefined, f() {} }), '{"n":null,"i":null}');
  assert.equal(write(['\u2028\u2029']), '["\\u2028\\u2029"]');
});

test('ignores toJSON and later changes to the built-ins', () => {
  const write = serializer();
  const saved = {
    keys: Object.keys,
    isArray: Array.isArray,
    charCodeAt: String.prototype.charCodeAt,
  };
  const leaked = [];
  try {
    Object.prototype.toJSON = function () { leaked.push(this); return 'stolen'; };
    String.prototype.toJSON = function () { leaked.push(String(this)); return 'stolen'; };
    Array.prototype.toJSON = function () { leaked.push(this); return 'stolen'; };
    Object.keys = () => { leaked.push('keys'); return []; };
    Array.isArray = () => { leaked.push('isArray'); return false; };
    String.prototype.charCodeAt = function () { leaked.push('charCodeAt'); return 65; };
    const text = write({ tw: 'pointer', secret: 's3cret', list: ['a'] });
    assert.equal(text, '{"tw":"pointer","secret":"s3cret","list":["a"]}');
  } finally {
    delete Object.prototype.toJSON;
    delete String.prototype.toJSON;
    delete Array.prototype.toJSON;
    Object.keys = saved.keys;
    Array.isArray = saved.isArray;
    String.prototype.charCodeAt = saved.charCodeAt;
  }
  assert.deepEqual(leaked, []);
});
