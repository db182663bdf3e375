(function () {
  var seen = {};
  var lines = [];
  document.querySelectorAll("a[href]").forEach(function (a) {
    var href = a.href;
    if (!/^https?:/i.test(href) || seen[href]) return;
    seen[href] = true;
    var label = (a.textContent || "").replace(/\s+/g, " ").trim().slice(0, 120);
    lines.push(label ? label + " — " + href : href);
  });
  if (!lines.length) return __lumraToast("На странице нет ссылок", 1600);
  __lumraCopy(lines.join("\n"), function () { __lumraToast("Скопировано ссылок: " + lines.length, 1600); });
})();
