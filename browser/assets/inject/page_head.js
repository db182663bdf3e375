// Page world: runs before the page's own scripts, in the page's JavaScript
// world, because it must patch the page's own functions. It holds no secret
// and posts only unprivileged kinds.
(function () {
  "use strict";
  if (window.__twInjected) return;
  window.__twInjected = true;

  // Privacy signals; a value the engine already gives is left alone.
  try {
    if (!("globalPrivacyControl" in navigator))
      Object.defineProperty(navigator, "globalPrivacyControl", { get: function () { return true; }, configurable: true });
    if (!("doNotTrack" in navigator))
      Object.defineProperty(navigator, "doNotTrack", { get: function () { return "1"; }, configurable: true });
  } catch (e) {}

