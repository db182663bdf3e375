// A short note at the bottom centre of the page; each call restarts its
// timer. A `line` note is kept to one line of at most 80% of the view.
var __lumraToast = function (text, ms, line) {
  var d = document.getElementById("__lumra_toast");
  if (!d) {
    d = document.createElement("div");
    d.id = "__lumra_toast";
    d.style.cssText =
      "position:fixed;left:50%;bottom:26px;transform:translateX(-50%);z-index:2147483647;" +
      "padding:9px 14px;border-radius:10px;background:#111826;color:#e9eefb;border:1px solid #2a3850;" +
      "font:13px system-ui,sans-serif;box-shadow:0 8px 24px rgba(0,0,0,.35);opacity:0;transition:opacity .15s;" +
      "pointer-events:none";
    document.documentElement.appendChild(d);
  }
  d.style.maxWidth = line ? "80vw" : "";
  d.style.whiteSpace = line ? "nowrap" : "";
  d.style.overflow = line ? "hidden" : "";
  d.style.textOverflow = line ? "ellipsis" : "";
  d.textContent = text;
  d.style.opacity = "1";
  clearTimeout(window.__lumraToastT);
  window.__lumraToastT = setTimeout(function () { d.style.opacity = "0"; }, ms);
};
