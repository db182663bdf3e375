// Page world, on the video site's pages and frames only: the engine runs this
// script where its address list matches, so no other page parses it. It
// patches the page's own functions, as the page world's main script does.
(function () {
  "use strict";
  if (window.__lumraVideoInjected) return;
  window.__lumraVideoInjected = true;
  var YT_DEFAULT = __SLOT_YT_DEFAULT__;
  var YT_SITES = __SLOT_YT_SITES__;
  var AD_FIELDS = __SLOT_AD_FIELDS__;
  var AD_RENDERERS = __SLOT_AD_RENDERERS__;
