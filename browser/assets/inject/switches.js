  // Switches the browser flips in open pages.
  window.__lumraProtectSet = function (on) {
    try {
      window.__lumraProtect = !!on;
      if (!on) {
        unhide();
      } else {
        paint();
        sweep();
      }
    } catch (e) {}
  };
  window.__lumraGesturesSet = function (on) { window.__lumraGestures = !!on; };

