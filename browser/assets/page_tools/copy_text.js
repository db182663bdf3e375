// Puts text on the clipboard, with a selected off-screen textarea where the
// clipboard interface is missing or refuses; then runs `done`.
var __lumraCopy = function (text, done) {
  var fallback = function () {
    var area = document.createElement("textarea");
    area.value = text;
    area.style.cssText = "position:fixed;left:-9999px;top:0;opacity:0";
    document.documentElement.appendChild(area);
    area.select();
    try { document.execCommand("copy"); } catch (e) {}
    area.remove();
    done();
  };
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(text).then(done, fallback);
  } else {
    fallback();
  }
};
