  // In-page blocking test: the blocked hosts and the video site's ad paths
  // applied to the addresses the page asks for.
  var PageURL = URL;
  var hostSet = null;

  // [host, path], both lower case, the host without trailing dots (as the
  // network filter reads it); two empty texts when `u` does not parse.
  function partsOf(u) {
    try {
      var parsed = new PageURL(String(u), location.href);
      return [parsed.hostname.toLowerCase().replace(/\.+$/, ""), parsed.pathname.toLowerCase()];
    } catch (e) {
      return ["", ""];
    }
  }

  function atOrBelow(host, entry) {
    return host === entry || (host.length > entry.length && host.slice(-entry.length - 1) === "." + entry);
  }

  // The host or one of its parents at a dot boundary is listed.
  function hostListed(host) {
    if (!hostSet) hostSet = new Set(HOSTS);
    for (var at = 0; at >= 0; at = host.indexOf(".", at) + 1 || -1) {
      if (hostSet.has(host.slice(at))) return true;
    }
    return false;
  }

  function isBlocked(u) {
    if (window.__lumraProtect === false || !u) return false;
    var parts = partsOf(u), host = parts[0];
    if (!host) return false;
    if (hostListed(host)) return true;
    for (var i = 0; i < PATHS.length; i++) {
      if (atOrBelow(host, PATHS[i][0]) && parts[1].indexOf(PATHS[i][1]) >= 0) return true;
    }
    return false;
  }

