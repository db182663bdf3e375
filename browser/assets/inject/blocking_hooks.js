  // Network hooks: a blocked address is reported and never requested.
  var blockedCount = 0;

  function report(u) {
    try {
      blockedCount++;
      window.ipc.postMessage(JSON.stringify({ tw: "blocked", host: partsOf(u)[0] }));
    } catch (e) {}
  }

  function refused(u) {
    if (!isBlocked(u)) return false;
    report(u);
    return true;
  }

  try {
    var pageFetch = window.fetch;
    if (typeof pageFetch === "function") {
      window.fetch = function (input) {
        var u = typeof input === "string" ? input
          : input && typeof input.url === "string" ? input.url
          : input instanceof PageURL ? input.href : "";
        if (refused(u)) return Promise.reject(new TypeError("Blocked by LUMRA"));
        return pageFetch.apply(this, arguments);
      };
    }
  } catch (e) {}

  try {
    var xhrOpen = XMLHttpRequest.prototype.open, xhrSend = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.open = function (method, url) {
      if (refused(String(url))) {
        this.__twBlocked = true;
        return xhrOpen.call(this, "GET", "about:blank");
      }
      this.__twBlocked = false;
      return xhrOpen.apply(this, arguments);
    };
    XMLHttpRequest.prototype.send = function () {
      if (this.__twBlocked) return;
      return xhrSend.apply(this, arguments);
    };
  } catch (e) {}

  [window.HTMLImageElement, window.HTMLScriptElement, window.HTMLIFrameElement, window.HTMLSourceElement]
    .forEach(function (Kind) {
      try {
        var proto = Kind && Kind.prototype;
        var d = proto && Object.getOwnPropertyDescriptor(proto, "src");
        if (!d || !d.set) return;
        Object.defineProperty(proto, "src", {
          get: d.get,
          enumerable: d.enumerable,
          configurable: true,
          set: function (v) {
            if (refused(String(v))) return;
            d.set.call(this, v);
          }
        });
      } catch (e) {}
    });

  try {
    var setAttribute = Element.prototype.setAttribute;
    Element.prototype.setAttribute = function (name, value) {
      var n = String(name).toLowerCase();
      if ((n === "src" || n === "href") && refused(String(value))) return;
      return setAttribute.apply(this, arguments);
    };
  } catch (e) {}

  try {
    var openWindow = window.open;
    window.open = function (u) {
      if (u && refused(String(u))) return null;
      return openWindow.apply(this, arguments);
    };
  } catch (e) {}

