  // Clicks under the browser's overlays are swallowed; every trusted press
  // tells the browser the page took the pointer.
  var swallowClick = false;
  function stopEvent(e) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
  document.addEventListener("pointerdown", function (e) {
    try {
      if (!e.isTrusted) return;
      if (window.__lumraOverlay === true && e.button === 0) {
        swallowClick = true;
        stopEvent(e);
      }
      lumraPost({ tw: "pointer", button: e.button, secret: PW_SECRET });
    } catch (err) {}
  }, true);
  document.addEventListener("mousedown", function (e) { if (swallowClick) stopEvent(e); }, true);
  document.addEventListener("mouseup", function (e) { if (swallowClick) stopEvent(e); }, true);
  document.addEventListener("click", function (e) {
    if (!swallowClick) return;
    swallowClick = false;
    window.__lumraOverlay = false;
    stopEvent(e);
  }, true);

  // Whether an element of the page is fullscreen, sent when it changed: the
  // browser hides its bars for the page and puts them back afterwards.
  var fullscreenSent = false;
  document.addEventListener("fullscreenchange", function () {
    try {
      var on = !!document.fullscreenElement;
      if (on === fullscreenSent) return;
      fullscreenSent = on;
      lumraPost({ tw: "fullscreen", on: on, secret: PW_SECRET });
    } catch (err) {}
  }, true);
