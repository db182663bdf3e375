// Userscript runtime: runs in the page's own world before any page script,
// decides which userscripts run in this document and when, hands each one
// its API, and is the page end of the userscript bridge.
//
// Page code runs in the same world later, so everything the runtime uses
// afterwards is taken now: built-ins are captured at boot, internal records
// have no prototype (no setter or getter a page puts on Object.prototype or
// Array.prototype ever sees a record, a token or the secret), calls go
// through captured call/apply, and bridge messages are written by a private
// serializer that never calls toJSON.
function __lumraGmBoot(SCRIPTS, SECRET) {
  "use strict";
  if (__lumraGmBoot.booted || window.__lumraGmInit) return;
  __lumraGmBoot.booted = true;

  var FnProto = Function.prototype;
  var call = FnProto.call.bind(FnProto.call);
  var apply = FnProto.call.bind(FnProto.apply);
  var construct = Reflect.construct, reflectGet = Reflect.get, reflectSet = Reflect.set;
  var jsonStringify = JSON.stringify, jsonParse = JSON.parse;
  var defineProperty = Object.defineProperty, freeze = Object.freeze, create = Object.create;
  var keysOf = Object.keys, isArray = Array.isArray, toText = String, finite = isFinite;
  var FunctionCtor = Function, ProxyCtor = typeof Proxy === "function" ? Proxy : null;
  var PromiseCtor = Promise, RegExpCtor = RegExp, URLCtor = URL;
  var hasOwnRaw = Object.prototype.hasOwnProperty;
  var lower = FnProto.call.bind(String.prototype.toLowerCase);
  var trimText = FnProto.call.bind(String.prototype.trim);
  var sliceText = FnProto.call.bind(String.prototype.slice);
  var indexOfText = FnProto.call.bind(String.prototype.indexOf);
  var lastIndexOfText = FnProto.call.bind(String.prototype.lastIndexOf);
  var charCodeAt = FnProto.call.bind(String.prototype.charCodeAt);
  var regexTest = FnProto.call.bind(RegExp.prototype.test);
  var regexExec = FnProto.call.bind(RegExp.prototype.exec);
  var bindTo = FnProto.call.bind(FnProto.bind);
  var fnToText = FnProto.call.bind(FnProto.toString);
  var numToText = FnProto.call.bind(Number.prototype.toString);
  var random = Math.random, floor = Math.floor;
  var encodeComponent = encodeURIComponent;
  var setTimer = setTimeout, clearTimer = clearTimeout, setRepeat = setInterval;
  var Observer = typeof MutationObserver === "function" ? MutationObserver : null;
  var weakMaps = typeof WeakMap === "function" ? WeakMap : null;
  var weakGet = weakMaps ? FnProto.call.bind(WeakMap.prototype.get) : null;
  var weakSet = weakMaps ? FnProto.call.bind(WeakMap.prototype.set) : null;
  var EventTargetProto = typeof EventTarget === "function" ? EventTarget.prototype : null;
  var addListener = EventTargetProto ? EventTargetProto.addEventListener : null;
  var consoleRef = typeof console === "object" && console ? console : null;
  var logError = consoleRef && consoleRef.error ? consoleRef.error.bind(consoleRef) : function () {};
  var logInfo = consoleRef && consoleRef.log ? consoleRef.log.bind(consoleRef) : function () {};
  var doc = document, loc = location, hist = typeof history === "object" ? history : null;
  var ipcPost = null;
  try {
    ipcPost = window.ipc.postMessage.bind(window.ipc);
  } catch (e) {
    ipcPost = null;
  }
  var BlobCtor = typeof Blob === "function" ? Blob : null;
  var objectUrl = URLCtor && URLCtor.createObjectURL ? URLCtor.createObjectURL.bind(URLCtor) : null;
  var fromBase64 = typeof atob === "function" ? atob : null;
  var Decoder = typeof TextDecoder === "function" ? TextDecoder : null;
  var Encoder = typeof TextEncoder === "function" ? TextEncoder : null;
  var ByteArray = Uint8Array;

  function hasOwn(obj, key) { return obj !== null && obj !== undefined && call(hasOwnRaw, obj, key); }
  function own(obj, key) { return hasOwn(obj, key) ? obj[key] : undefined; }
  function record() { return create(null); }
  // A list without a prototype: {length, 0, 1, ...}.
  function list() { var l = create(null); l.length = 0; return l; }
  function add(l, v) { l[l.length] = v; l.length += 1; }
  function on(target, type, fn, once) {
    var options = record();
    options.once = !!once;
    try {
      if (addListener) call(addListener, target, type, fn, options);
      else target.addEventListener(type, fn, options);
    } catch (e) {}
  }
  function textOr(v, fallback) { return typeof v === "string" ? v : fallback; }
  function arrayOf(v) {
    var out = [];
    if (isArray(v)) for (var i = 0; i < v.length; i++) out[i] = v[i];
    return out;
  }

  // --- private serializer: own enumerable data only, no toJSON ----------
  var hex = "0123456789abcdef";
  function quote(s) {
    var out = "\"";
    for (var i = 0; i < s.length; i++) {
      var c = charCodeAt(s, i);
      if (c === 34) out += "\\\"";
      else if (c === 92) out += "\\\\";
      else if (c === 10) out += "\\n";
      else if (c === 13) out += "\\r";
      else if (c === 9) out += "\\t";
      else if (c < 32 || c === 0x2028 || c === 0x2029 || (c >= 0xd800 && c <= 0xdfff))
        out += "\\u" + hex[(c >> 12) & 15] + hex[(c >> 8) & 15] + hex[(c >> 4) & 15] + hex[c & 15];
      else out += s[i];
    }
    return out + "\"";
  }
  function write(v, depth) {
    if (v === null || v === undefined || typeof v === "function" || typeof v === "symbol") return "null";
    if (typeof v === "string") return quote(v);
    if (typeof v === "number") return finite(v) ? toText(v) : "null";
    if (typeof v === "boolean") return v ? "true" : "false";
    if (typeof v === "bigint") return quote(toText(v));
    if (depth > 64) return "null";
    var out, i, first = true;
    if (isArray(v)) {
      out = "[";
      for (i = 0; i < v.length; i++) out += (i ? "," : "") + write(v[i], depth + 1);
      return out + "]";
    }
    var keys = keysOf(v);
    out = "{";
    for (i = 0; i < keys.length; i++) {
      var item = v[keys[i]];
      if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
      out += (first ? "" : ",") + quote(keys[i]) + ":" + write(item, depth + 1);
      first = false;
    }
    return out + "}";
  }

  // --- state ---------------------------------------------------------------
  var IS_TOP = (function () { try { return window.top === window; } catch (e) { return false; } })();
  var scripts = list();
  var byId = record();
  var ran = record();
  var values = record();
  var listeners = record();
  var menus = record();
  var xhrs = record(), downloads = record(), openTabs = record();
  var resourceUrls = record();
  var seq = 0;
  var announced = false;
  var lastHref = loc.href;

  // Each boot object is copied into a record now, before page code runs;
  // the token stays in the record and never reaches an object with a prototype.
  function toRecord(s) {
    var r = record();
    var names = ["id", "token", "name", "namespace", "version", "description", "author", "runAt", "icon",
                 "homepage", "support", "license", "updateUrl", "downloadUrl", "header", "code", "file"];
    for (var i = 0; i < names.length; i++) r[names[i]] = textOr(own(s, names[i]), "");
    var arrays = ["matches", "includes", "excludes", "excludeMatches", "grants", "connects", "requires", "warnings"];
    for (i = 0; i < arrays.length; i++) r[arrays[i]] = arrayOf(own(s, arrays[i]));
    r.noframes = own(s, "noframes") === true;
    r.legacy = own(s, "legacy") === true;
    r.proxyTab = own(s, "proxyTab") === true;
    r.names = own(s, "names") || {};
    r.descriptions = own(s, "descriptions") || {};
    r.resources = own(s, "resources") || {};
    r.slot = null;  // the script's own window.onurlchange
    return r;
  }

  function addScript(s) {
    var id = own(s, "id");
    if (typeof id !== "string" || !id || hasOwn(byId, id)) return null;
    var r = toRecord(s);
    add(scripts, r);
    byId[id] = r;
    var copy = record();
    var given = own(s, "values");
    if (given && typeof given === "object") {
      var keys = keysOf(given);
      for (var i = 0; i < keys.length; i++) copy[keys[i]] = given[keys[i]];
    }
    values[id] = copy;
    listeners[id] = list();
    menus[id] = list();
    return r;
  }

  // --- bridge ----------------------------------------------------------------
  function send(r, op, members) {
    try {
      var msg = record();
      msg.tw = "gm";
      msg.script = r.id;
      msg.token = r.token;
      msg.origin = loc.origin;
      msg.href = loc.href;
      msg.op = op;
      if (members) {
        var keys = keysOf(members);
        for (var i = 0; i < keys.length; i++) msg[keys[i]] = members[keys[i]];
      }
      var text = write(msg, 0);
      if (ipcPost) ipcPost(text);
    } catch (e) {}
  }

  // The seeded music script's one call: open this page in a proxy tab. The
  // browser takes it only with this script's token and only when `event`
  // is the user's own click (a page's element.click() is not trusted).
  function proxyTabCall(r) {
    return function (url, event) {
      try {
        var msg = record();
        msg.tw = "proxytab";
        msg.script = r.id;
        msg.token = r.token;
        msg.url = toText(url);
        msg.gesture = !!(event && event.isTrusted === true);
        if (ipcPost) ipcPost(write(msg, 0));
      } catch (e) {}
    };
  }

  // What went wrong and where: this engine's `stack` lists frames only, so
  // the error's own name and message go first.
  function errorText(err) {
    var head = "", stack = "";
    try {
      if (err !== null && (typeof err === "object" || typeof err === "function")) {
        var name = err.name, text = err.message;
        head = text !== undefined && text !== null ? (name ? toText(name) + ": " : "") + toText(text) : toText(err);
        stack = err.stack ? toText(err.stack) : "";
      } else {
        head = toText(err);
      }
    } catch (e) {
      return "script error";
    }
    if (!stack) return head || "script error";
    return indexOfText(stack, head) >= 0 ? stack : head + "\n" + stack;
  }

  function report(r, err) {
    var message = errorText(err);
    try { logError("[LUMRA:" + r.name + "]", message); } catch (e) {}
    var m = record();
    m.message = sliceText(message, 0, 1000);
    send(r, "error", m);
  }

  function notify(r, key, oldValue, newValue, remote) {
    var ls = listeners[r.id];
    if (!ls) return;
    for (var i = 0; i < ls.length; i++) {
      var l = ls[i];
      if (!l || (l.key !== null && l.key !== key)) continue;
      try { call(l.fn, null, key, oldValue, newValue, remote); } catch (e) { report(r, e); }
    }
  }

  // --- page-side matching ----------------------------------------------------
  function glob(text, pattern) {
    var t = 0, p = 0, star = -1, mark = 0;
    while (t < text.length) {
      if (p < pattern.length && pattern[p] === text[t]) { t++; p++; }
      else if (p < pattern.length && pattern[p] === "*") { star = p; mark = t; p++; }
      else if (star >= 0) { p = star + 1; mark++; t = mark; }
      else return false;
    }
    while (p < pattern.length && pattern[p] === "*") p++;
    return p === pattern.length;
  }
  function urlParts(url) {
    try {
      var u = new URLCtor(url, loc.href);
      return { scheme: sliceText(u.protocol, 0, -1), host: lower(u.hostname), port: u.port, path: u.pathname + u.search };
    } catch (e) {
      return null;
    }
  }
  var WEB_OR_FILE = /^(https?|file):/;
  var MATCH_FORM = /^(\*|https?|file|ftp):\/\/([^/]*)(\/.*)?$/;
  function hostAdmits(patternHost, host) {
    if (patternHost === "*") return true;
    if (sliceText(patternHost, 0, 2) === "*.") {
      var rest = sliceText(patternHost, 2);
      return host === rest || (host.length > rest.length + 1 && sliceText(host, -(rest.length + 1)) === "." + rest);
    }
    return patternHost === host;
  }
  function matchPattern(pattern, url) {
    pattern = trimText(toText(pattern));
    if (pattern === "<all_urls>") return regexTest(WEB_OR_FILE, url);
    var m = null;
    try { m = regexExec(MATCH_FORM, pattern); } catch (e) { m = null; }
    if (!m) return false;
    var parts = urlParts(url);
    if (!parts) return false;
    var scheme = m[1], host = lower(m[2]), path = m[3] || "/";
    if (scheme === "*") { if (parts.scheme !== "http" && parts.scheme !== "https") return false; }
    else if (scheme !== parts.scheme) return false;
    if (scheme === "file") return glob(parts.path, path);
    var urlHost = indexOfText(host, ":") >= 0 ? parts.host + (parts.port ? ":" + parts.port : "") : parts.host;
    return hostAdmits(host, urlHost) && glob(parts.path, path);
  }
  function includeMatches(pattern, url) {
    pattern = trimText(toText(pattern));
    if (pattern.length >= 2 && pattern[0] === "/" && pattern[pattern.length - 1] === "/") {
      try { return regexTest(new RegExpCtor(sliceText(pattern, 1, -1)), url); } catch (e) { return false; }
    }
    return glob(url, pattern);
  }
  function anyOf(patterns, test, url) {
    for (var i = 0; i < patterns.length; i++) if (test(patterns[i], url)) return true;
    return false;
  }
  function matches(r, url) {
    if (r.legacy) return regexTest(WEB_OR_FILE, url);
    if (!r.matches.length && !r.includes.length) return false;
    if (!anyOf(r.matches, matchPattern, url) && !anyOf(r.includes, includeMatches, url)) return false;
    if (anyOf(r.excludes, includeMatches, url)) return false;
    return !anyOf(r.excludeMatches, matchPattern, url);
  }

  // --- grants --------------------------------------------------------------
  function granted(r, name) {
    var wanted = lower(name);
    for (var i = 0; i < r.grants.length; i++) {
      var g = lower(toText(r.grants[i]));
      if (sliceText(g, 0, 3) === "gm.") g = "gm_" + sliceText(g, 3);
      if (g === "*" || g === wanted) return true;
    }
    return false;
  }

  // --- info ------------------------------------------------------------------
  function localised(map, fallback) {
    var lang = "";
    try { lang = lower(toText(navigator.language || "")); } catch (e) { lang = ""; }
    if (!lang) lang = "ru";
    if (hasOwn(map, lang) && typeof map[lang] === "string") return map[lang];
    var dash = indexOfText(lang, "-");
    var base = dash >= 0 ? sliceText(lang, 0, dash) : lang;
    if (hasOwn(map, base) && typeof map[base] === "string") return map[base];
    return fallback;
  }
  function makeInfo(r) {
    var script = {
      name: localised(r.names, r.name),
      namespace: r.namespace, version: r.version, author: r.author, icon: r.icon, license: r.license,
      homepage: r.homepage, description: localised(r.descriptions, r.description),
      matches: arrayOf(r.matches), includes: arrayOf(r.includes), excludes: arrayOf(r.excludes),
      grants: arrayOf(r.grants), connects: arrayOf(r.connects), runAt: r.runAt, noframes: r.noframes,
      supportURL: r.support, updateURL: r.updateUrl, downloadURL: r.downloadUrl
    };
    freeze(script);
    return freeze({ script: script, scriptHandler: "LUMRA", version: "1.0.0", scriptMetaStr: r.header,
                    scriptWillUpdate: false });
  }

  // --- document insertion ------------------------------------------------------
  function insertLater(el) {
    var target = doc.head || doc.documentElement;
    if (target) { target.appendChild(el); return; }
    if (!Observer) return;
    var watch = new Observer(function () {
      var t = doc.head || doc.documentElement;
      if (!t) return;
      watch.disconnect();
      t.appendChild(el);
    });
    watch.observe(doc, { childList: true, subtree: true });
  }

  function nextId(prefix) {
    seq += 1;
    return prefix + seq + "-" + sliceText(numToText(floor(random() * 2176782336), 36), 0, 6);
  }

  function bytesOfB64(b64) {
    var raw = fromBase64 ? fromBase64(b64) : "";
    var bytes = new ByteArray(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = charCodeAt(raw, i);
    return bytes;
  }
  function resourceType(name) {
    var q = indexOfText(name, "?");
    var bare = q >= 0 ? sliceText(name, 0, q) : name;
    var dot = lastIndexOfText(bare, ".");
    var ext = dot >= 0 ? sliceText(bare, dot + 1) : "";
    var e = lower(ext);
    if (dot < 0) return "application/octet-stream";
    if (e === "css") return "text/css";
    if (e === "js") return "text/javascript";
    if (e === "png" || e === "jpg" || e === "jpeg" || e === "gif" || e === "webp" || e === "svg")
      return indexOfText(name, "svg") >= 0 ? "image/svg+xml" : "image/" + ext;
    return "application/octet-stream";
  }

  // --- the API of one script run (plain and promise forms) ---------------------
  function makeApi(r, info) {
    var id = r.id;
    var api = {};
    var gm = { info: info };
    function resolved(fn) {
      return function () {
        var args = arguments;
        return new PromiseCtor(function (resolve) { resolve(apply(fn, null, args)); });
      };
    }
    function handler(obj, name, self, arg) {
      var fn = obj[name];
      if (typeof fn !== "function") return;
      try { call(fn, self, arg); } catch (e) { report(r, e); }
    }

    var fns = record();
    fns.GM_getValue = function (key, def) {
      var k = toText(key), copy = values[id];
      return hasOwn(copy, k) ? copy[k] : def;
    };
    fns.GM_setValue = function (key, value) {
      var k = toText(key), copy = values[id];
      var old = copy[k];
      var stored = value === undefined ? null : value;
      copy[k] = stored;
      notify(r, k, old, stored, false);
      var m = record(); m.key = k; m.value = stored;
      send(r, "setValue", m);
    };
    fns.GM_deleteValue = function (key) {
      var k = toText(key), copy = values[id];
      var old = copy[k];
      delete copy[k];
      notify(r, k, old, undefined, false);
      var m = record(); m.key = k;
      send(r, "deleteValue", m);
    };
    fns.GM_listValues = function () { return keysOf(values[id]); };
    fns.GM_addValueChangeListener = function (key, fn) {
      seq += 1;
      var l = record();
      l.id = seq;
      l.key = key === null || key === undefined ? null : toText(key);
      l.fn = fn;
      add(listeners[id], l);
      return l.id;
    };
    fns.GM_removeValueChangeListener = function (listenerId) {
      var ls = listeners[id], kept = list();
      for (var i = 0; i < ls.length; i++) if (ls[i].id !== listenerId) add(kept, ls[i]);
      listeners[id] = kept;
    };
    fns.GM_addStyle = function (css) {
      var style = doc.createElement("style");
      style.textContent = css === null || css === undefined ? "" : toText(css);
      insertLater(style);
      return style;
    };
    fns.GM_addElement = function (a, b, c) {
      var parent = null, tag, attrs, text;
      if (typeof a === "string") { tag = a; attrs = b; text = c; }
      else { parent = a; tag = b; attrs = c; }
      var el = doc.createElement(tag);
      if (attrs && typeof attrs === "object") {
        var keys = keysOf(attrs);
        for (var i = 0; i < keys.length; i++) {
          if (keys[i] === "textContent") el.textContent = attrs[keys[i]];
          else el.setAttribute(keys[i], attrs[keys[i]]);
        }
      }
      if (text !== null && text !== undefined) el.textContent = text;
      if (parent) parent.appendChild(el);
      else insertLater(el);
      return el;
    };
    fns.GM_xmlhttpRequest = function (details) {
      var d = details || {};
      var reqId = nextId("x");
      var req = {
        readyState: 0, status: 0, statusText: "", response: null, responseText: "",
        responseType: textOr(d.responseType, ""), responseURL: textOr(d.url, ""),
        timeout: typeof d.timeout === "number" ? d.timeout : 0, withCredentials: !!d.cookies,
        onreadystatechange: d.onreadystatechange || null, onload: d.onload || null, onerror: d.onerror || null,
        ontimeout: d.ontimeout || null, onabort: d.onabort || null, onprogress: d.onprogress || null,
        onloadstart: d.onloadstart || null, onloadend: d.onloadend || null
      };
      var state = record();
      state.req = req; state.finished = false; state.headers = record(); state.timer = null; state.script = r;
      req.getResponseHeader = function (name) {
        var k = lower(toText(name));
        return hasOwn(state.headers, k) ? state.headers[k] : null;
      };
      req.abort = function () {
        if (xhrs[reqId] !== state || state.finished) return;
        state.finished = true;
        state.aborted = true;
        if (state.timer !== null) clearTimer(state.timer);
        req.readyState = 4;
        delete xhrs[reqId];
        // The browser stops the transfer too; its last answer finds no entry.
        var m = record();
        m.reqId = reqId;
        send(r, "abort", m);
        handler(req, "onabort", req, req);
        handler(req, "onloadend", req, req);
      };
      xhrs[reqId] = state;
      if (req.timeout > 0) {
        state.timer = setTimer(function () {
          if (xhrs[reqId] !== state || state.finished) return;
          state.finished = true;
          req.readyState = 4;
          handler(req, "ontimeout", req, req);
          handler(req, "onloadend", req, req);
          delete xhrs[reqId];
        }, req.timeout);
      }
      var data = d.data;
      if (data !== null && data !== undefined && typeof data !== "string") {
        try { data = jsonStringify(data); } catch (e) { data = ""; }
      }
      var m = record();
      m.reqId = reqId; m.url = textOr(d.url, ""); m.method = textOr(d.method, "GET");
      m.headers = d.headers || {}; m.data = data === undefined || data === null ? "" : data;
      m.timeout = req.timeout; m.responseType = req.responseType;
      m.cookies = !(d.anonymous === true && d.cookies !== true);
      m.user = textOr(d.user, ""); m.password = textOr(d.password, "");
      send(r, "xhr", m);
      req.readyState = 1;
      handler(req, "onloadstart", req, req);
      handler(req, "onreadystatechange", req, req);
      return req;
    };
    fns.GM_download = function (details) {
      var d = details || {};
      var reqId = nextId("d");
      var state = record();
      state.details = d; state.script = r;
      downloads[reqId] = state;
      var m = record();
      m.reqId = reqId; m.url = textOr(d.url, ""); m.name = textOr(d.name, ""); m.headers = d.headers || {};
      m.saveAs = !!d.saveAs;
      send(r, "download", m);
      return { abort: function () {
        if (downloads[reqId] !== state) return;
        delete downloads[reqId];
        var a = record();
        a.reqId = reqId;
        send(r, "abort", a);
      } };
    };
    function openTab(url, options, resolve) {
      var o = options === true ? { active: true } : options || {};
      var reqId = nextId("t");
      var tab = { id: null, close: function () {
        if (tab.id === null || tab.id === undefined) return;
        var c = record(); c.id = tab.id;
        send(r, "closeTab", c);
      } };
      var state = record();
      state.tab = tab; state.resolve = resolve || null;
      openTabs[reqId] = state;
      setTimer(function () {
        if (openTabs[reqId] !== state) return;
        delete openTabs[reqId];
        if (state.resolve) state.resolve(tab);
      }, 5000);
      var m = record();
      m.reqId = reqId; m.url = toText(url); m.active = o.active !== false; m.insert = !!o.insert;
      m.setParent = !!o.setParent;
      send(r, "openTab", m);
      return tab;
    }
    fns.GM_openInTab = function (url, options) { return openTab(url, options, null); };
    fns.GM_setClipboard = function (text) {
      var t = text === null || text === undefined ? "" : toText(text);
      try {
        if (navigator.clipboard && navigator.clipboard.writeText) {
          navigator.clipboard.writeText(t).catch(function () {});
          return;
        }
        var area = doc.createElement("textarea");
        area.style.cssText = "position:fixed;left:-9999px;top:0;";
        area.value = t;
        (doc.body || doc.documentElement).appendChild(area);
        area.select();
        doc.execCommand("copy");
        area.remove();
      } catch (e) {}
    };
    fns.GM_notification = function (details) {
      var d = details || {};
      var title = d.title || r.name || "LUMRA";
      var text = d.text || "";
      var done = false, shown = null;
      function finish() {
        if (done) return;
        done = true;
        handler(d, "ondone", null, undefined);
      }
      var permitted = false;
      try { permitted = typeof Notification === "function" && Notification.permission === "granted"; } catch (e) {}
      if (permitted) {
        try {
          shown = new Notification(title, { body: text, icon: d.image || r.icon });
          shown.onclose = finish;
          shown.onclick = function () { handler(d, "onclick", null, undefined); shown.close(); };
        } catch (e) { shown = null; }
      } else {
        var toast = doc.createElement("div");
        toast.style.cssText = "all:initial;position:fixed;right:16px;bottom:16px;z-index:2147483647;" +
          "max-width:360px;padding:10px 14px;border-radius:10px;background:#292a2d;color:#e8eaed;" +
          "font:13px/1.35 'Segoe UI',system-ui,sans-serif;box-shadow:0 8px 26px rgba(0,0,0,.38);";
        toast.textContent = text ? title + ": " + text : title;
        insertLater(toast);
        setTimer(function () { try { toast.remove(); } catch (e) {} }, 5200);
        handler(d, "onclick", null, undefined);
      }
      if (typeof d.timeout === "number" && d.timeout > 0) setTimer(finish, d.timeout);
      return { close: function () { try { if (shown) shown.close(); } catch (e) {} finish(); } };
    };
    fns.GM_registerMenuCommand = function (caption, fn) {
      seq += 1;
      var c = record();
      c.id = "m" + seq; c.caption = toText(caption); c.onclick = fn;
      add(menus[id], c);
      var m = record(); m.id = c.id; m.caption = c.caption;
      send(r, "menu", m);
      return c.id;
    };
    fns.GM_unregisterMenuCommand = function (commandId) {
      var ms = menus[id], kept = list();
      for (var i = 0; i < ms.length; i++) if (ms[i].id !== commandId) add(kept, ms[i]);
      menus[id] = kept;
      var m = record(); m.id = commandId;
      send(r, "menuRemove", m);
    };
    fns.GM_getResourceText = function (name) {
      var e = own(r.resources, toText(name));
      if (!e) return "";
      if (typeof e.text === "string") return e.text;
      if (typeof e.b64 === "string") {
        var bytes = bytesOfB64(e.b64);
        try { return new Decoder("utf-8", { fatal: true }).decode(bytes); } catch (err) {
          try { return fromBase64(e.b64); } catch (err2) { return ""; }
        }
      }
      return "";
    };
    fns.GM_getResourceURL = function (name) {
      var n = toText(name);
      var e = own(r.resources, n);
      if (!e) return "";
      var key = id + "\n" + n;
      if (hasOwn(resourceUrls, key)) return resourceUrls[key];
      var bytes = typeof e.text === "string" ? new Encoder().encode(e.text) : bytesOfB64(textOr(e.b64, ""));
      var made = "";
      try { made = objectUrl(new BlobCtor([bytes], { type: resourceType(n) })); } catch (err) { made = ""; }
      resourceUrls[key] = made;
      return made;
    };
    fns.GM_log = function () {
      var args = [ "[LUMRA:" + r.name + "]" ];
      for (var i = 0; i < arguments.length; i++) args[i + 1] = arguments[i];
      try { apply(logInfo, null, args); } catch (e) {}
    };

    for (var i = 0; i < API_NAMES.length; i++) {
      var name = API_NAMES[i];
      if (granted(r, name)) api[name] = fns[name];
    }
    var promiseNames = record();
    promiseNames.GM_getValue = "getValue"; promiseNames.GM_setValue = "setValue";
    promiseNames.GM_deleteValue = "deleteValue"; promiseNames.GM_listValues = "listValues";
    promiseNames.GM_addValueChangeListener = "addValueChangeListener";
    promiseNames.GM_removeValueChangeListener = "removeValueChangeListener";
    promiseNames.GM_addStyle = "addStyle"; promiseNames.GM_addElement = "addElement";
    promiseNames.GM_registerMenuCommand = "registerMenuCommand";
    promiseNames.GM_unregisterMenuCommand = "unregisterMenuCommand";
    promiseNames.GM_getResourceText = "getResourceText"; promiseNames.GM_getResourceURL = "getResourceUrl";
    promiseNames.GM_notification = "notification";
    for (i = 0; i < API_NAMES.length; i++) {
      var n = API_NAMES[i];
      if (hasOwn(api, n) && hasOwn(promiseNames, n)) gm[promiseNames[n]] = resolved(fns[n]);
    }
    if (hasOwn(api, "GM_setClipboard")) {
      gm.setClipboard = function (text) {
        var t = text === null || text === undefined ? "" : toText(text);
        if (navigator.clipboard && navigator.clipboard.writeText) return navigator.clipboard.writeText(t);
        return new PromiseCtor(function (resolve) { fns.GM_setClipboard(t); resolve(); });
      };
    }
    // The promise form of a call with callbacks: a copy of the details whose
    // named callbacks still run and then settle the promise.
    // The promise carries the call's `abort` when it has one.
    function promised(fn, details, settles) {
      var handle = null;
      var promise = new PromiseCtor(function (resolve, reject) {
        var d = {}, src = details || {}, keys = keysOf(src);
        for (var k = 0; k < keys.length; k++) d[keys[k]] = src[keys[k]];
        for (var name in settles) {
          if (!hasOwn(settles, name)) continue;
          (function (name, settle) {
            var original = src[name];
            d[name] = function (arg) {
              try { if (typeof original === "function") call(original, this, arg); }
              finally { settle(arg); }
            };
          })(name, settles[name] === "resolve" ? resolve : reject);
        }
        handle = fn(d);
      });
      if (handle && typeof handle.abort === "function") {
        promise.abort = function () { handle.abort(); };
      }
      return promise;
    }
    if (hasOwn(api, "GM_xmlhttpRequest")) {
      gm.xmlHttpRequest = function (details) {
        return promised(fns.GM_xmlhttpRequest, details,
          { onload: "resolve", onerror: "reject", ontimeout: "reject", onabort: "reject" });
      };
    }
    if (hasOwn(api, "GM_download")) {
      gm.download = function (details) {
        return promised(fns.GM_download, details, { onload: "resolve", onerror: "reject" });
      };
    }
    if (hasOwn(api, "GM_openInTab")) {
      gm.openInTab = function (url, options) {
        return new PromiseCtor(function (resolve) { openTab(url, options, resolve); });
      };
    }
    api.GM_info = info;
    // `GM` is the promise API itself (GM.getValue, GM.xmlHttpRequest), and
    // still answers the older ways in: GM.GM_getValue, GM.GM.getValue.
    var names = keysOf(api);
    for (i = 0; i < names.length; i++) if (!hasOwn(gm, names[i])) gm[names[i]] = api[names[i]];
    gm.GM = gm;
    api.GM = gm;
    return { api: api, fns: fns };
  }

  var API_NAMES = ["GM_getValue", "GM_setValue", "GM_deleteValue", "GM_listValues", "GM_addValueChangeListener",
                   "GM_removeValueChangeListener", "GM_addStyle", "GM_addElement", "GM_xmlhttpRequest",
                   "GM_download", "GM_openInTab", "GM_setClipboard", "GM_notification", "GM_registerMenuCommand",
                   "GM_unregisterMenuCommand", "GM_getResourceText", "GM_getResourceURL", "GM_log"];

  // --- request answers from the host ------------------------------------------
  function onXhr(p) {
    var state = xhrs[own(p, "reqId")];
    if (!state || state.finished) return;
    var req = state.req, event = own(p, "event");
    function fillHead() {
      req.status = typeof p.status === "number" ? p.status : 0;
      req.statusText = textOr(p.statusText, "");
      if (typeof p.finalUrl === "string") req.responseURL = p.finalUrl;
      var headers = record(), given = p.headers && typeof p.headers === "object" ? p.headers : {};
      var keys = keysOf(given);
      for (var i = 0; i < keys.length; i++) headers[lower(keys[i])] = toText(given[keys[i]]);
      state.headers = headers;
      return given;
    }
    if (event === "headers") {
      var given = fillHead(), lines = [], keys = keysOf(given);
      for (var i = 0; i < keys.length; i++) lines[i] = keys[i] + ": " + given[keys[i]];
      req.responseHeaders = lines.join("\r\n");
      req.readyState = 2;
      handlerOf(state)(req, "onreadystatechange", req, req);
    } else if (event === "progress") {
      req.readyState = 3;
      var total = typeof p.total === "number" ? p.total : 0;
      handlerOf(state)(req, "onprogress", req, { lengthComputable: total > 0, loaded: p.loaded, total: total });
      handlerOf(state)(req, "onreadystatechange", req, req);
    } else if (event === "load") {
      if (state.timer !== null) clearTimer(state.timer);
      state.finished = true;
      fillHead();
      var type = req.responseType;
      if (type === "arraybuffer") { req.response = bytesOfB64(textOr(p.b64, "")).buffer; req.responseText = ""; }
      else if (type === "blob") {
        req.response = new BlobCtor([bytesOfB64(textOr(p.b64, ""))], { type: textOr(p.contentType, "") });
        req.responseText = "";
      } else if (type === "json") {
        req.responseText = textOr(p.text, "");
        try { req.response = jsonParse(req.responseText); } catch (e) { req.response = null; }
      } else {
        req.responseText = textOr(p.text, "");
        req.response = req.responseText;
      }
      req.readyState = 4;
      var h = handlerOf(state);
      h(req, "onload", req, req);
      h(req, "onreadystatechange", req, req);
      h(req, "onloadend", req, req);
      delete xhrs[p.reqId];
    } else if (event === "error" || event === "timeout") {
      if (state.timer !== null) clearTimer(state.timer);
      state.finished = true;
      req.readyState = 4;
      req.status = 0;
      req.error = typeof p.error === "string" ? p.error : event;
      var he = handlerOf(state);
      he(req, event === "timeout" ? "ontimeout" : "onerror", req, req);
      he(req, "onreadystatechange", req, req);
      he(req, "onloadend", req, req);
      delete xhrs[p.reqId];
    }
  }
  function handlerOf(state) {
    return function (obj, name, self, arg) {
      var fn = obj[name];
      if (typeof fn !== "function") return;
      try { call(fn, self, arg); } catch (e) { report(state.script, e); }
    };
  }
  function onDownload(p) {
    var reqId = own(p, "reqId"), state = downloads[reqId];
    if (!state) return;
    var d = state.details, event = own(p, "event"), h = handlerOf(state);
    if (event === "progress") {
      var total = typeof p.total === "number" ? p.total : 0;
      h(d, "onprogress", d, { lengthComputable: total > 0, loaded: p.loaded, total: total });
    } else if (event === "load") {
      delete downloads[reqId];
      h(d, "onload", d, { finalUrl: textOr(p.finalUrl, textOr(d.url, "")), path: textOr(p.path, "") });
    } else {
      delete downloads[reqId];
      h(d, event === "timeout" ? "ontimeout" : "onerror", d, { error: textOr(p.error, toText(event)) });
    }
  }

  // --- running --------------------------------------------------------------
  var boundNatives = weakMaps ? new weakMaps() : null;
  // Window methods refuse a proxy as `this`: the script's window hands out
  // the real window's own methods bound to it (one bound copy per method).
  function forWindow(v) {
    if (typeof v !== "function" || hasOwn(v, "prototype") || !boundNatives) return v;
    var text = "";
    try { text = fnToText(v); } catch (e) { return v; }
    if (indexOfText(text, "[native code]") < 0) return v;
    var b = weakGet(boundNatives, v);
    if (!b) { b = bindTo(v, window); weakSet(boundNatives, v, b); }
    return b;
  }
  function scriptWindow(r) {
    if (!ProxyCtor) return window;
    var proxy = window;
    try {
      proxy = new ProxyCtor(window, {
        get: function (target, prop) {
          if (prop === "onurlchange") return r.slot;
          var v = reflectGet(target, prop);
          // window.top, self, parent and the like name this same window.
          return v === target ? proxy : forWindow(v);
        },
        set: function (target, prop, value) {
          if (prop === "onurlchange") { r.slot = value; return true; }
          return reflectSet(target, prop, value);
        }
      });
    } catch (e) {
      return window;
    }
    return proxy;
  }

  function run(r) {
    if (ran[r.id]) return;
    if (r.noframes && !IS_TOP) return;
    if (!matches(r, loc.href)) return;
    ran[r.id] = true;
    // The first script that runs tells the browser this page carries the
    // runtime, so changes made in other tabs reach its listeners.
    if (!announced) {
      announced = true;
      send(r, "hello", null);
    }
    try {
      var info = makeInfo(r);
      var made = makeApi(r, info);
      var win = scriptWindow(r);
      var source = "";
      for (var i = 0; i < r.requires.length; i++) source += r.requires[i] + "\n;\n";
      source += r.code + "\n//# sourceURL=lumra-userscript://" + encodeComponent(r.id) + "/" +
                encodeComponent(r.file || "script.js");
      var params = list(), args = list();
      add(params, "GM"); add(args, made.api.GM);
      add(params, "GM_info"); add(args, info);
      add(params, "unsafeWindow"); add(args, window);
      add(params, "window"); add(args, win);
      add(params, "document"); add(args, doc);
      if (r.proxyTab) { add(params, "lumraProxyTab"); add(args, proxyTabCall(r)); }
      for (i = 0; i < API_NAMES.length; i++) {
        if (!granted(r, API_NAMES[i])) continue;
        add(params, API_NAMES[i]);
        add(args, made.fns[API_NAMES[i]]);
      }
      add(params, source);
      var fn = construct(FunctionCtor, params);
      apply(fn, win, args);
    } catch (e) {
      report(r, e);
    }
  }

  function schedule(r) {
    var at = r.runAt;
    if (at === "document-start") return run(r);
    if (at === "document-body") {
      if (doc.body || !Observer) return run(r);
      var watch = new Observer(function () {
        if (!doc.body) return;
        watch.disconnect();
        run(r);
      });
      watch.observe(doc, { childList: true, subtree: true });
      return;
    }
    if (at === "document-end") {
      if (doc.readyState === "loading") on(doc, "DOMContentLoaded", function () { run(r); }, true);
      else run(r);
      return;
    }
    if (doc.readyState === "complete") setTimer(function () { run(r); }, 0);
    else on(window, "load", function () { setTimer(function () { run(r); }, 0); }, true);
  }

  // --- address changes inside the document -----------------------------------
  function urlChanged() {
    var href = loc.href;
    if (href === lastHref) return;
    lastHref = href;
    for (var i = 0; i < scripts.length; i++) {
      var r = scripts[i];
      if (!ran[r.id]) {
        if (matches(r, href)) schedule(r);
        continue;
      }
      var h = r.grants.length ? r.slot : r.slot !== null && r.slot !== undefined ? r.slot : window.onurlchange;
      if (typeof h !== "function") continue;
      var arg = { url: href };
      try { call(h, null, arg); } catch (e) { report(r, e); }
    }
  }
  function watchUrl() {
    if (hist) {
      var names = ["pushState", "replaceState"];
      for (var i = 0; i < names.length; i++) {
        (function (name) {
          var original = hist[name];
          if (typeof original !== "function") return;
          hist[name] = function () {
            var result = apply(original, this, arguments);
            urlChanged();
            return result;
          };
        })(names[i]);
      }
    }
    on(window, "popstate", urlChanged, false);
    on(window, "hashchange", urlChanged, false);
    setRepeat(urlChanged, 700);
  }

  // --- the host's entry ------------------------------------------------------
  function dispatch(secret, payload) {
    if (secret !== SECRET || typeof SECRET !== "string" || !SECRET) return;
    if (!payload || typeof payload !== "object") return;
    var type = own(payload, "type"), r;
    if (type === "value") {
      r = byId[own(payload, "script")];
      if (!r) return;
      var key = toText(own(payload, "key")), copy = values[r.id], old = copy[key];
      if (own(payload, "deleted") === true) delete copy[key];
      else copy[key] = own(payload, "value");
      notify(r, key, old, own(payload, "value"), true);
    } else if (type === "xhr") {
      onXhr(payload);
    } else if (type === "download") {
      onDownload(payload);
    } else if (type === "openTab") {
      var reqId = own(payload, "reqId"), state = openTabs[reqId];
      if (!state) return;
      state.tab.id = own(payload, "id");
      delete openTabs[reqId];
      if (state.resolve) state.resolve(state.tab);
    } else if (type === "menuCommand") {
      r = byId[own(payload, "script")];
      if (!r) return;
      var ms = menus[r.id], wanted = own(payload, "id");
      for (var i = 0; i < ms.length; i++) {
        if (ms[i].id !== wanted) continue;
        try { call(ms[i].onclick, null); } catch (e) { report(r, e); }
        break;
      }
    } else if (type === "run") {
      r = byId[own(payload, "script")];
      if (r && !ran[r.id]) schedule(r);
    }
  }
  function addLater(secret, s) {
    if (secret !== SECRET || !s || typeof s !== "object") return;
    var r = addScript(s);
    if (r && matches(r, loc.href)) schedule(r);
  }
  function fixed(name, value) {
    var d = record();
    d.value = value; d.writable = false; d.configurable = false; d.enumerable = false;
    try { defineProperty(window, name, d); } catch (e) {}
  }

  fixed("__lumraGmInit", true);
  watchUrl();
  fixed("__lumraGmDispatch", dispatch);
  fixed("__lumraGmAdd", addLater);
  if (isArray(SCRIPTS)) {
    for (var i = 0; i < SCRIPTS.length; i++) if (SCRIPTS[i] && typeof SCRIPTS[i] === "object") addScript(SCRIPTS[i]);
  }
  // The stored values came with each script above: they live in this
  // closure only, never in a page global that every frame could read.
  for (i = 0; i < scripts.length; i++) schedule(scripts[i]);
}
