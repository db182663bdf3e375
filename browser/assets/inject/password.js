  // The page password script: key icons at login fields, filling, the
  // generator and noticing a sent login form. It holds no password of its
  // own; the browser answers through window.__lumraPw. Its texts are written
  // as \u escapes: the bundle is embedded as ASCII.
  // It answers only the user's own input (event.isTrusted), and its elements
  // sit in closed shadow roots, so a page can neither reach them nor click
  // them for the user. What hands out or stores a password (the account
  // list, the save offer) is drawn by the browser's own window over the
  // page: a page's styles can hide, dim or cover anything inside it, and
  // the user could be led to click what they cannot see. A key the page
  // hides only opens that visible list.
  (function () {
    if (window.__lumraPwInit) return;
    window.__lumraPwInit = true;
    if (location.protocol !== "http:" && location.protocol !== "https:") return;
    var ORIGIN = location.origin;
    var TOP = window.top === window;
    if (!TOP) {
      try {
        if (window.top.location.origin !== ORIGIN) return;
      } catch (e) {
        return;
      }
    }
    var SECRET = typeof PW_SECRET === "string" ? PW_SECRET : "";
    var cfg = { count: 0, locked: false, autofill: true, generator: true, saveOffer: true, private: false,
                privateFill: false, tip: false, theme: "dark" };
    var target = null;
    var lastSubmit = { at: 0, user: "", pass: "" };
    var pendingSubmit = null;
    var tipShown = false;
    var ready = false;
    var hosts = {};
    var icons = [];
    var ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%^&*-_=+";
    var KEY_SVG = '<svg width="15" height="15" viewBox="0 0 24 24" fill="currentColor"><path d="M7 14a3 3 0 1 1 0-6 ' +
      '3 3 0 0 1 0 6zm5.65-4A6 6 0 1 0 12.65 14H16v3h3v-3h2v-4z"/></svg>';

    function send(op, extra) {
      var msg = { tw: "pw", op: op, origin: ORIGIN, secret: SECRET };
      if (extra) for (var k in extra) msg[k] = extra[k];
      lumraPost(msg);
    }

    function palette() {
      return cfg.theme === "light"
        ? { fg: "#202124", bg: "#ffffff", border: "#dadce0" }
        : { fg: "#e8eaed", bg: "#292a2d", border: "#3c4043" };
    }
    function css() {
      var c = palette();
      return ".box{font:13px 'Segoe UI',system-ui,sans-serif;color:" + c.fg + ";background:" + c.bg +
        ";border:1px solid " + c.border + ";border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,.35);" +
        "position:fixed;padding:10px;box-sizing:border-box}" +
        "button{font:inherit;cursor:pointer}.key{position:fixed;width:24px;" +
        "height:24px;border-radius:12px;border:0;padding:0;display:flex;align-items:center;justify-content:center;" +
        "background:" + c.bg + ";color:#1a73e8;box-shadow:0 1px 4px rgba(0,0,0,.3)}";
    }
    function newHost(id) {
      var el = document.createElement("div");
      el.id = id;
      (document.documentElement || document.body).appendChild(el);
      return el;
    }
    function host(id) {
      if (hosts[id]) return hosts[id];
      // An element the page made with this id is ours only if it takes our
      // closed root; one that already carries a root of the page's is not.
      var el = document.getElementById(id) || newHost(id);
      var root;
      try {
        root = el.attachShadow({ mode: "closed" });
      } catch (e) {
        el = newHost(id);
        root = el.attachShadow({ mode: "closed" });
      }
      el.setAttribute("style", "all:initial;position:fixed;z-index:2147483647;left:0;top:0;width:0;height:0;");
      var style = document.createElement("style");
      root.appendChild(style);
      hosts[id] = { el: el, root: root, style: style };
      return hosts[id];
    }
    function restyle() {
      for (var id in hosts) hosts[id].style.textContent = css();
    }
    function clear(h) {
      while (h.root.lastChild && h.root.lastChild !== h.style) h.root.removeChild(h.root.lastChild);
    }
    function div(cls, text) {
      var d = document.createElement("div");
      if (cls) d.className = cls;
      if (text !== undefined) d.textContent = text;
      return d;
    }

    function visible(el) {
      if (!el || !el.isConnected) return false;
      return lumraPwFields.visibleBy(el, el.getBoundingClientRect(), getComputedStyle(el));
    }
    function formOf(el) {
      return el.form || (el.closest && el.closest("form")) || document;
    }
    function passwordFields(scope) {
      return Array.prototype.filter.call((scope || document).querySelectorAll('input[type="password"]'), visible);
    }
    function usernameFor(pw) {
      var inputs = Array.prototype.filter.call(formOf(pw).querySelectorAll("input"), visible);
      return lumraPwFields.pickUsername(inputs);
    }
    function showsKey(pw) {
      var asksNew = lumraPwFields.asksNewPassword(pw, passwordFields(formOf(pw)).length);
      return lumraPwFields.showsKey(cfg, asksNew);
    }

    // Icons whose field is gone or no longer shows a key go; all of them
    // when filling is off.
    function dropIcons() {
      icons = icons.filter(function (ic) {
        if (cfg.autofill && ic.field.isConnected && ic.pw.isConnected && showsKey(ic.pw)) return true;
        ic.button.remove();
        return false;
      });
    }
    function placeIcons() {
      icons = icons.filter(function (ic) {
        if (!ic.field.isConnected) {
          ic.button.remove();
          return false;
        }
        return true;
      });
      var vh = window.innerHeight;
      icons.forEach(function (ic) {
        var r = ic.field.getBoundingClientRect();
        var show = visible(ic.field) && showsKey(ic.pw) && r.bottom > 0 && r.top < vh;
        ic.button.style.display = show ? "flex" : "none";
        if (show) {
          ic.button.style.left = Math.round(r.right - 30) + "px";
          ic.button.style.top = Math.round(r.top + r.height / 2 - 12) + "px";
        }
      });
    }
    function addIcon(field, pw) {
      if (icons.some(function (ic) { return ic.field === field; })) return;
      var h = host("__lumraPwIcons");
      var b = document.createElement("button");
      b.className = "key";
      b.title = "\u041f\u0430\u0440\u043e\u043b\u0438 LUMRA";
      b.innerHTML = KEY_SVG;
      b.addEventListener("mousedown", function (e) { e.preventDefault(); e.stopPropagation(); }, true);
      b.addEventListener("click", function (e) {
        e.preventDefault();
        e.stopPropagation();
        if (!e.isTrusted) return;
        target = pw;
        send("list", { gesture: true });
      });
      h.root.appendChild(b);
      icons.push({ field: field, pw: pw, button: b });
    }
    function scan() {
      if (!ready) return;
      dropIcons();
      if (cfg.autofill) {
        passwordFields().forEach(function (pw) {
          if (!showsKey(pw)) return;
          addIcon(pw, pw);
          var user = usernameFor(pw);
          if (user) addIcon(user, pw);
        });
      }
      placeIcons();
    }

    function toast(text) {
      if (!document.documentElement) return;
      var h = host("__lumraPwToast");
      clear(h);
      var box = div("box", text);
      box.style.right = "16px";
      box.style.bottom = "16px";
      h.root.appendChild(box);
      setTimeout(function () {
        if (box.isConnected) box.remove();
      }, 4200);
    }
    function generate() {
      var limit = Math.floor(4294967296 / 69) * 69;
      var out = "";
      var buf = new Uint32Array(32);
      while (out.length < 20) {
        crypto.getRandomValues(buf);
        for (var i = 0; i < buf.length && out.length < 20; i++) if (buf[i] < limit) out += ALPHABET[buf[i] % 69];
      }
      return out;
    }
    function setValue(field, value) {
      var proto = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
      proto.set.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
    }
    function fillGenerated(field) {
      field = field || passwordFields()[0];
      if (!field) return;
      var fields = passwordFields(formOf(field));
      if (!fields.length) fields = [field];
      var pass = generate();
      fields.forEach(function (f) { setValue(f, pass); });
      field.focus();
      toast("\u0421\u0438\u043b\u044c\u043d\u044b\u0439 \u043f\u0430\u0440\u043e\u043b\u044c \u0441\u043e\u0437\u0434\u0430\u043d. \u0421\u043e\u0445\u0440\u0430\u043d\u0438 \u0444\u043e\u0440\u043c\u0443, \u0447\u0442\u043e\u0431\u044b LUMRA \u0437\u0430\u043f\u043e\u043c\u043d\u0438\u043b \u0435\u0433\u043e.");
    }
    function submitted(field) {
      if (!field || !field.value) return;
      var user = usernameFor(field);
      var username = user ? user.value : "";
      var now = Date.now();
      if (lastSubmit.user === username && lastSubmit.pass === field.value && now - lastSubmit.at < 4000) return;
      lastSubmit = { at: now, user: username, pass: field.value };
      var pending = { field: field, username: username, password: field.value, at: now };
      pendingSubmit = pending;
      function report() {
        if (pendingSubmit !== pending) return;
        if (field.isConnected && visible(field)) return;
        pendingSubmit = null;
        send("submit", { username: pending.username, password: pending.password });
      }
      setTimeout(report, 600);
      setTimeout(report, 1600);
      setTimeout(function () { if (pendingSubmit === pending) pendingSubmit = null; }, 6000);
    }
    function formPassword(form) {
      return passwordFields(form)[0];
    }
    // A form sent by the page's own script (requestSubmit, a dispatched
    // click or key) is not the user's login and offers no save. The engine
    // marks every submit event trusted, so one counts only right after the
    // user's own key or pointer input went to that very form: a key pressed
    // in the page's search box does not let it send a login of its making.
    var userInput = { form: null, at: -Infinity };
    ["keydown", "pointerdown", "click"].forEach(function (type) {
      document.addEventListener(type, function (e) {
        if (!e.isTrusted) return;
        var t = e.target;
        var form = t && (t.form || (t.closest && t.closest("form"))) || null;
        userInput = { form: form, at: Date.now() };
      }, true);
    });
    document.addEventListener("submit", function (e) {
      var form = e.target;
      if (!form || form.tagName !== "FORM") return;
      if (userInput.form !== form || Date.now() - userInput.at > 1000) return;
      submitted(formPassword(form));
    }, true);
    document.addEventListener("keydown", function (e) {
      var t = e.target;
      if (e.isTrusted && e.key === "Enter" && t && t.type === "password" && formOf(t) !== document)
        submitted(formPassword(formOf(t)));
    }, true);
    document.addEventListener("click", function (e) {
      if (!e.isTrusted) return;
      var t = e.target && e.target.closest ? e.target.closest('button,input[type="submit"]') : null;
      var form = t && (t.form || t.closest("form"));
      if (form && form.querySelector('input[type="password"]')) submitted(formPassword(form));
    }, true);
    window.addEventListener("pagehide", function () {
      if (!pendingSubmit) return;
      var p = pendingSubmit;
      pendingSubmit = null;
      send("submit", { username: p.username, password: p.password });
    });

    var api = Object.freeze({
      config: function (c) {
        for (var k in c) cfg[k] = c[k];
        restyle();
        if (cfg.tip && cfg.count > 0 && !tipShown && TOP) {
          tipShown = true;
          setTimeout(function () {
            toast("\u0423 \u044d\u0442\u043e\u0433\u043e \u0441\u0430\u0439\u0442\u0430 " + cfg.count + " \u0441\u043e\u0445\u0440\u0430\u043d\u0451\u043d\u043d\u044b\u0445 \u043f\u0430\u0440\u043e\u043b\u0435\u0439. \u041d\u0430\u0436\u043c\u0438 \u043a\u043b\u044e\u0447 \u0443 \u043f\u043e\u043b\u044f \u0432\u0445\u043e\u0434\u0430.");
          }, 900);
        }
        scan();
      },
      fill: function (p) {
        if (!p || p.origin !== ORIGIN) return;
        var field = target && target.isConnected ? target : passwordFields()[0];
        if (!field) return;
        var form = formOf(field);
        var pw = passwordFields(form)[0] || field;
        var user = usernameFor(pw);
        if (user && p.username) setValue(user, p.username);
        if (p.password) setValue(pw, p.password);
        (user || pw).focus();
        toast("\u041b\u043e\u0433\u0438\u043d \u0438 \u043f\u0430\u0440\u043e\u043b\u044c \u043f\u043e\u0434\u0441\u0442\u0430\u0432\u043b\u0435\u043d\u044b");
      },
      // The generator row of the browser's account list: for the field whose
      // key was clicked.
      generate: function () {
        fillGenerated(target && target.isConnected ? target : null);
      },
      done: function (ok) {
        if (ok === true) toast("\u041f\u0430\u0440\u043e\u043b\u044c \u0441\u043e\u0445\u0440\u0430\u043d\u0451\u043d \u0432 LUMRA");
      },
      error: function (code) {
        toast(code === "locked" ? "\u041e\u0442\u043a\u0440\u043e\u0439 \u0445\u0440\u0430\u043d\u0438\u043b\u0438\u0449\u0435 \u043f\u0430\u0440\u043e\u043b\u0435\u0439 \u0432 LUMRA"
          : code === "private" ? "\u0412 \u043f\u0440\u0438\u0432\u0430\u0442\u043d\u043e\u043c \u043e\u043a\u043d\u0435 \u043f\u043e\u0434\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430 \u043f\u0430\u0440\u043e\u043b\u0435\u0439 \u0432\u044b\u043a\u043b\u044e\u0447\u0435\u043d\u0430" : "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043f\u043e\u0434\u0441\u0442\u0430\u0432\u0438\u0442\u044c \u043f\u0430\u0440\u043e\u043b\u044c");
      },
    });
    try {
      Object.defineProperty(window, "__lumraPw", { value: api, writable: false, configurable: false, enumerable: false });
    } catch (e) {
      window.__lumraPw = api;
    }
    // The closed roots by host id, for the browser's own world only (its
    // probes and tests): a window property set here is not the page's.
    try {
      Object.defineProperty(window, "__lumraPwRoot", {
        value: function (id) { return hosts[id] ? hosts[id].root : null; },
        writable: false, configurable: false, enumerable: false });
    } catch (e) {}

    function setUp() {
      if (ready || !document.documentElement) return;
      ready = true;
      ["__lumraPwIcons", "__lumraPwToast"].forEach(host);
      restyle();
      new MutationObserver(scan).observe(document.documentElement, { childList: true, subtree: true });
      scan();
      send("hello");
      [600, 1800, 4000].forEach(function (ms) { setTimeout(scan, ms); });
    }
    // Fields are looked for once the document is parsed. A page that has a
    // password field by then sets up at once; any other waits for its load
    // event (at most a second after the parse, for a page whose load never
    // comes): the icons' hosts, the observer and the round trip to the
    // browser cost a page without a login form nothing before it has loaded.
    function setUpWhenParsed() {
      if (document.querySelector('input[type="password"]')) {
        setUp();
        return;
      }
      var later = function () { setTimeout(setUp, 0); };
      if (document.readyState === "complete") later();
      else window.addEventListener("load", later);
      setTimeout(setUp, 1000);
    }
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", setUpWhenParsed);
    else setUpWhenParsed();
    window.addEventListener("scroll", placeIcons, { capture: true, passive: true });
    window.addEventListener("resize", placeIcons);
    var lastHref = location.href;
    setInterval(function () {
      if (location.href === lastHref) return;
      lastHref = location.href;
      lastSubmit = { at: 0, user: "", pass: "" };
      pendingSubmit = null;
      send("hello");
      setTimeout(scan, 400);
    }, 900);
  })();
