// Isolated world: the browser's own part. Page scripts can see neither its
// variables nor its message handler, so the bridge secret lives only here.
(function () {
  "use strict";
  if (window.__twInjected) return;
  window.__twInjected = true;

  var PW_SECRET = __SLOT_SECRET__;

