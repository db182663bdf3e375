// Password rules the page applies itself. Pure: no DOM.
(function (exports) {
  'use strict';

  // The page password script's alphabet: no look-alike letters or digits.
  const kAlphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%^&*-_=+';
  // The largest multiple of the alphabet's size not above 2^32: values at or
  // above it are drawn again, so every character is equally likely.
  const kLimit = Math.floor(2 ** 32 / kAlphabet.length) * kAlphabet.length;

  // `fill` fills a Uint32Array with random values (crypto.getRandomValues).
  function generatePassword(length, fill) {
    let out = '';
    const batch = new Uint32Array(Math.max(8, length));
    while (out.length < length) {
      fill(batch);
      for (const v of batch) {
        if (v >= kLimit) continue;
        out += kAlphabet[v % kAlphabet.length];
        if (out.length === length) break;
      }
    }
    return out;
  }

  function isIpv4(host) {
    return /^\d{1,3}(\.\d{1,3}){3}$/.test(host);
  }

  // The core's origin rule: the same origin (ASCII case aside), or with
  // subdomains on, a subdomain of the saved host under the same scheme;
  // never for IP addresses or hosts with a port.
  function normalizeOrigin(text) {
    let out = String(text).trim().toLowerCase();
    if (out.startsWith('https://') && out.length >= 12 && out.endsWith(':443')) out = out.slice(0, -4);
    else if (out.startsWith('http://') && out.length >= 10 && out.endsWith(':80')) out = out.slice(0, -3);
    return out;
  }

  function originMatches(saved, page, subdomains) {
    const a = normalizeOrigin(saved);
    const b = normalizeOrigin(page);
    if (a === b) return true;
    if (!subdomains) return false;
    const split = (o) => {
      const i = o.indexOf('://');
      return i < 0 ? null : { scheme: o.slice(0, i), host: o.slice(i + 3).split('/')[0] };
    };
    const x = split(a);
    const y = split(b);
    if (!x || !y || x.scheme !== y.scheme || !x.host || !y.host) return false;
    if (x.host === y.host) return true;
    if (x.host.includes(':') || y.host.includes(':')) return false;
    if (isIpv4(x.host) || isIpv4(y.host)) return false;
    return y.host.endsWith('.' + x.host);
  }

  const api = { generatePassword, originMatches, kAlphabet };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else (exports.LumraUi = exports.LumraUi || {}).passwordRules = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
