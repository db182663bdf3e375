  // Right-button gestures: a drag past the dead zone goes back or forward,
  // or scrolls to the top or the bottom, and keeps the context menu shut.
  var GESTURE_DEAD_ZONE = 28;
  var gesture = { down: false, moved: false, suppress: false, x: 0, y: 0 };
  function gesturesOff() { return window.__lumraGestures === false; }

  document.addEventListener("mousedown", function (e) {
    try {
      if (e.button !== 2 || gesturesOff()) return;
      gesture.down = true;
      gesture.moved = false;
      gesture.suppress = false;
      gesture.x = e.clientX;
      gesture.y = e.clientY;
    } catch (err) {}
  }, true);
  document.addEventListener("mousemove", function (e) {
    try {
      if (!gesture.down) return;
      if ((e.buttons & 2) === 0) {
        gesture.down = false;
        gesture.moved = false;
        return;
      }
      if (gesturesOff()) return;
      if (Math.abs(e.clientX - gesture.x) > GESTURE_DEAD_ZONE || Math.abs(e.clientY - gesture.y) > GESTURE_DEAD_ZONE)
        gesture.moved = true;
    } catch (err) {}
  }, true);
  document.addEventListener("contextmenu", function (e) {
    try {
      if (swallowClick) {
        swallowClick = false;
        window.__lumraOverlay = false;
      }
      if (gesture.suppress) {
        gesture.suppress = false;
        stopEvent(e);
        return;
      }
      if (!gesturesOff() && gesture.moved) stopEvent(e);
    } catch (err) {}
  }, true);
  document.addEventListener("mouseup", function (e) {
    try {
      if (!e.isTrusted || e.button !== 2 || !gesture.down) return;
      gesture.down = false;
      if (gesturesOff() || !gesture.moved) {
        gesture.moved = false;
        return;
      }
      var dx = e.clientX - gesture.x;
      var dy = e.clientY - gesture.y;
      var action = Math.abs(dx) > Math.abs(dy) ? (dx < 0 ? "back" : "forward") : (dy < 0 ? "top" : "bottom");
      gesture.moved = false;
      gesture.suppress = true;
      setTimeout(function () { gesture.suppress = false; }, 500);
      lumraPost({ tw: "gesture", action: action, secret: PW_SECRET });
    } catch (err) {}
  }, true);
  window.addEventListener("blur", function () {
    gesture.down = false;
    gesture.moved = false;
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
