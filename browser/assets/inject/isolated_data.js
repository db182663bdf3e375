  window.__lumraProtect = __SLOT_PROTECT__ && SITE_ON;
  window.__lumraGestures = __SLOT_GESTURES__;
  window.__lumraOverlay = false;

