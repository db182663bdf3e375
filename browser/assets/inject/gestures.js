  // Right-button gestures are told apart by the view itself, which holds a
  // right press back from the page until it knows it was not a drag. What
  // stays here: the menu after a swallowed click may open again.
  document.addEventListener("contextmenu", function () {
    try {
      if (swallowClick) {
        swallowClick = false;
        window.__lumraOverlay = false;
      }
    } catch (err) {}
  }, true);

  // Links meant for a new tab open in the browser's own new tab.
  document.addEventListener("click", function (e) {
    try {
      if (!e.isTrusted || !e.target || !e.target.closest) return;
      var a = e.target.closest("a");
      if (!a || a.target !== "_blank") return;
      var href = a.getAttribute("href") || "";
      if (!href || href.indexOf("javascript:") === 0) return;
      e.preventDefault();
      lumraPost({ tw: "newtab", url: a.href, secret: PW_SECRET });
    } catch (err) {}
  }, true);
