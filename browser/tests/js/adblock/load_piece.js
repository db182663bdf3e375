'use strict';
// Loads one piece of the page init script into a function scope with the
// globals it reads given as arguments, and returns the names it defines.
const fs = require('node:fs');
const path = require('node:path');

const INJECT = path.join(__dirname, '..', '..', '..', 'assets', 'inject');

function loadPiece(file, globals, exported) {
  const source = fs.readFileSync(path.join(INJECT, file), 'utf8');
  const names = Object.keys(globals);
  const body = `${source}\nreturn { ${exported.join(', ')} };`;
  return new Function(...names, body)(...names.map((n) => globals[n]));
}

module.exports = { loadPiece };
