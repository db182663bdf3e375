
  // The site's own protection switch, known from the first line: a page of a
  // site the user switched protection off for is never swept nor filtered,
  // not even before the browser's switch arrives when it has loaded. A frame
  // goes by the page it is in.
  var SITES_OFF = __SLOT_SITES_OFF__;
  var SITE_ON = (function () {
    var host = "";
    try {
      var ancestors = location.ancestorOrigins;
      var origin = ancestors && ancestors.length ? ancestors[ancestors.length - 1] : location.origin;
      host = new URL(origin).hostname.toLowerCase().replace(/\.+$/, "");
    } catch (e) {
      host = "";
    }
    return !host || SITES_OFF.indexOf(host) < 0;
  })();
