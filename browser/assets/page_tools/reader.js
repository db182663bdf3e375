(function () {
  var old = document.getElementById("__lumra_reader_host");
  if (old) {
    if (old.__lumraClose) return old.__lumraClose();
    old.remove();
    document.documentElement.style.overflow = window.__lumraReaderOverflow || "";
    return;
  }
  if (!document.body) return;

  var source = document.querySelector("article") || document.querySelector("main");
  if (!source || (source.innerText || "").length < 200) source = document.body;
  var content = source.cloneNode(true);
  content
    .querySelectorAll(
      "script,style,noscript,nav,header,footer,aside,form,button,iframe,svg,video,audio,canvas,object,embed," +
        "[aria-hidden=true],[role=navigation],[role=banner],[role=complementary]"
    )
    .forEach(function (el) { el.remove(); });
  var noise = /comment|sidebar|share|social|advert|banner|promo|subscribe|newsletter|related|recommend|menu|toolbar|cookie/;
  content.querySelectorAll("[class],[id]").forEach(function (el) {
    var name = (String(el.className && el.className.baseVal !== undefined ? el.className.baseVal : el.className) +
      " " + el.id).toLowerCase();
    if (noise.test(name)) el.remove();
  });
  content.querySelectorAll("a[href]").forEach(function (a) {
    a.setAttribute("href", a.href);
    a.setAttribute("target", "_blank");
    a.setAttribute("rel", "noopener noreferrer");
  });
  content.querySelectorAll("img").forEach(function (img) {
    if (img.getAttribute("src")) img.setAttribute("src", img.src);
    img.removeAttribute("srcset");
    img.removeAttribute("sizes");
  });
  var h1 = document.querySelector("h1");
  var title = (h1 && h1.textContent.trim()) || document.title || "";

  var host = document.createElement("div");
  host.id = "__lumra_reader_host";
  host.style.cssText = "position:fixed;inset:0;z-index:2147483647;background:#fbfaf7;overflow:auto";
  var root = host.attachShadow({ mode: "closed" });
  var size = 19;
  root.innerHTML =
    "<style>:host{all:initial}.bar{position:sticky;top:0;display:flex;align-items:center;gap:8px;padding:10px 18px;" +
    "background:#fbfaf7;border-bottom:1px solid #e4e0d6;font:14px system-ui,sans-serif;color:#333}" +
    ".t{flex:1;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}" +
    "button{font:14px system-ui;padding:4px 10px;border:1px solid #d8d3c6;border-radius:6px;background:#fff;cursor:pointer}" +
    ".col{max-width:760px;margin:0 auto;padding:24px 20px 80px;font-family:Georgia,serif;line-height:1.65;color:#222}" +
    ".col img{max-width:100%;height:auto}h1{font-size:1.6em;line-height:1.25}</style>" +
    "<div class=bar><span class=t></span><button data-act=smaller title='Меньше шрифт'>A−</button>" +
    "<button data-act=larger title='Больше шрифт'>A+</button><button data-act=close title='Закрыть (Esc)'>Закрыть</button></div>" +
    "<div class=col><h1></h1><div class=body></div></div>";
  root.querySelector(".t").textContent = title;
  root.querySelector("h1").textContent = title;
  root.querySelector(".body").append.apply(root.querySelector(".body"), Array.from(content.childNodes));
  var column = root.querySelector(".col");
  column.style.fontSize = size + "px";

  window.__lumraReaderOverflow = document.documentElement.style.overflow;
  window.__lumraReaderScroll = [window.scrollX, window.scrollY];
  document.documentElement.style.overflow = "hidden";
  document.documentElement.appendChild(host);
  window.scrollTo(0, 0);

  function onKey(e) {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    close();
  }
  function close() {
    host.remove();
    document.documentElement.style.overflow = window.__lumraReaderOverflow || "";
    var at = window.__lumraReaderScroll || [0, 0];
    window.scrollTo(at[0], at[1]);
    window.removeEventListener("keydown", onKey, true);
  }
  window.addEventListener("keydown", onKey, true);
  host.__lumraClose = close;
  root.addEventListener("click", function (e) {
    var act = e.target && e.target.getAttribute && e.target.getAttribute("data-act");
    if (act === "close") return close();
    if (act === "smaller") size = Math.max(14, size - 1);
    else if (act === "larger") size = Math.min(28, size + 1);
    else return;
    column.style.fontSize = size + "px";
  });
})();
