(function () {
  var old = document.getElementById("__lumra_find_host");
  if (old) {
    if (old.__lumraFocus) old.__lumraFocus();
    return;
  }
  if (!document.body) return;
  var LIMIT = 4000;
  var highlights = typeof CSS !== "undefined" && CSS.highlights && typeof Highlight === "function";

  var style = document.createElement("style");
  style.id = "__lumra_find_style";
  style.textContent =
    "::highlight(lumra-find){background:#ffe27a;color:#000}::highlight(lumra-find-active){background:#ff9d3c;color:#000}";
  document.documentElement.appendChild(style);

  var host = document.createElement("div");
  host.id = "__lumra_find_host";
  host.style.cssText = "position:fixed;right:18px;bottom:18px;z-index:2147483647";
  var root = host.attachShadow({ mode: "closed" });
  root.innerHTML =
    "<style>.bar{display:flex;gap:6px;align-items:center;padding:8px 10px;border-radius:10px;background:#111826;" +
    "border:1px solid #2a3850;color:#e9eefb;font:13px system-ui,sans-serif;box-shadow:0 8px 24px rgba(0,0,0,.35)}" +
    "input{width:200px;padding:5px 8px;border-radius:6px;border:1px solid #2a3850;background:#0b1019;color:#e9eefb}" +
    "button{background:none;border:0;color:#e9eefb;cursor:pointer;font:14px system-ui;padding:2px 6px}" +
    ".count{min-width:58px;text-align:center;color:#8d9ab3}</style>" +
    "<div class=bar><input placeholder='Найти на странице'><span class=count></span>" +
    "<button data-act=prev title='Предыдущее (Shift+Enter)'>↑</button>" +
    "<button data-act=next title='Следующее (Enter)'>↓</button>" +
    "<button data-act=close title='Закрыть (Esc)'>✕</button></div>";
  document.body.appendChild(host);
  var input = root.querySelector("input");
  var counter = root.querySelector(".count");
  var ranges = [];
  var active = -1;
  var skip = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, INPUT: 1, SELECT: 1 };
  // The two highlights stay registered while the bar is open and are
  // emptied and refilled: the engine repaints the ranges that leave a
  // highlight, but not those of a highlight taken out of the registry.
  var found = highlights ? new Highlight() : null;
  var current = highlights ? new Highlight() : null;
  if (highlights) {
    CSS.highlights.set("lumra-find", found);
    CSS.highlights.set("lumra-find-active", current);
  }

  function clear() {
    if (highlights) {
      found.clear();
      current.clear();
    }
    ranges = [];
    active = -1;
  }

  function search(term) {
    clear();
    if (!term) return (counter.textContent = "");
    var needle = term.toLocaleLowerCase();
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        if (!node.nodeValue.trim()) return NodeFilter.FILTER_REJECT;
        for (var el = node.parentNode; el && el !== document.body; el = el.parentNode) {
          if (el === host || skip[el.nodeName]) return NodeFilter.FILTER_REJECT;
        }
        return NodeFilter.FILTER_ACCEPT;
      },
    });
    for (var node = walker.nextNode(); node && ranges.length < LIMIT; node = walker.nextNode()) {
      var hay = node.nodeValue.toLocaleLowerCase();
      for (var at = hay.indexOf(needle); at >= 0 && ranges.length < LIMIT; at = hay.indexOf(needle, at + 1)) {
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, Math.min(at + needle.length, node.nodeValue.length));
        ranges.push(range);
      }
    }
    if (!ranges.length) return (counter.textContent = "нет");
    if (highlights) ranges.forEach(function (r) { found.add(r); });
    show(0);
  }

  function show(index) {
    if (!ranges.length) return;
    active = (index + ranges.length) % ranges.length;
    var range = ranges[active];
    if (highlights) {
      current.clear();
      current.add(range);
    }
    var el = range.startContainer.parentElement;
    if (el) el.scrollIntoView({ block: "center" });
    counter.textContent = active + 1 + "/" + ranges.length;
  }

  function close() {
    clear();
    if (highlights) {
      CSS.highlights.delete("lumra-find");
      CSS.highlights.delete("lumra-find-active");
    }
    host.remove();
    style.remove();
  }

  input.addEventListener("input", function () { search(input.value); });
  ["keydown", "keyup", "keypress"].forEach(function (type) {
    input.addEventListener(type, function (e) {
      e.stopPropagation();
      if (type !== "keydown") return;
      if (e.key === "Enter") {
        e.preventDefault();
        show(active + (e.shiftKey ? -1 : 1));
      } else if (e.key === "Escape") {
        e.preventDefault();
        close();
      }
    });
  });
  root.addEventListener("click", function (e) {
    var act = e.target && e.target.getAttribute && e.target.getAttribute("data-act");
    if (act === "next") show(active + 1);
    else if (act === "prev") show(active - 1);
    else if (act === "close") close();
  });
  host.__lumraFocus = function () {
    input.focus();
    input.select();
  };
  host.__lumraFocus();
})();
