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
      lumraPost({ tw: "pointer", secret: PW_SECRET });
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

