(function () {
  var text = String(window.getSelection ? window.getSelection() : "").trim();
  if (!text) return __lumraToast("Нет выделенного текста", 1600);
  __lumraCopy(text, function () { __lumraToast("Выделенное скопировано", 1600); });
})();
