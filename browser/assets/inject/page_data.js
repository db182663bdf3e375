  var HOSTS = __SLOT_HOSTS__;
  var PATHS = __SLOT_PATHS__;
  var YT_DEFAULT = __SLOT_YT_DEFAULT__;
  var YT_SITES = __SLOT_YT_SITES__;
  var AD_FIELDS = __SLOT_AD_FIELDS__;
  var AD_RENDERERS = __SLOT_AD_RENDERERS__;
  window.__lumraProtect = __SLOT_PROTECT__ && SITE_ON;
  window.__lumraProtectSet = function (on) { window.__lumraProtect = !!on; };

