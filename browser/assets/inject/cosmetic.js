  // Cosmetic filters. Each selector is checked on its own and written back in
  // the engine's own form, so one the engine rejects, or one that would
  // swallow its neighbours once joined (a trailing backslash, an open
  // comment), is dropped and the others still hide.
  function cleanSelectors(list) {
    var probe = document.createDocumentFragment(), sheet = null, kept = [];
    try { sheet = new CSSStyleSheet(); } catch (e) { sheet = null; }
    for (var i = 0; i < list.length; i++) {
      try {
        var s = String(list[i]);
        probe.querySelector(s);
        if (sheet) {
          sheet.insertRule(s + "{}", 0);
          s = sheet.cssRules[0].selectorText;
          sheet.deleteRule(0);
        }
        kept.push(s);
      } catch (e) {}
    }
    return kept.join(",");
  }

  var SELECTORS = cleanSelectors(__SLOT_SELECTORS__);

  function paint() {
    if (window.__lumraProtect === false || !SELECTORS) return;
    var root = document.documentElement;
    if (!root || document.getElementById("__tw_cosmetic")) return;
    var style = document.createElement("style");
    style.id = "__tw_cosmetic";
    style.textContent = SELECTORS + "{display:none !important;visibility:hidden !important;height:0 !important;}";
    root.appendChild(style);
  }

  function sweep() {
    if (window.__lumraProtect === false || !SELECTORS) return;
    var found = document.querySelectorAll(SELECTORS);
    for (var i = 0; i < found.length; i++) {
      if (found[i].__twHide) continue;
      found[i].__twHide = true;
      found[i].style.setProperty("display", "none", "important");
    }
  }

  function paintAndSweep() {
    try { paint(); sweep(); } catch (e) {}
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", paintAndSweep);
  else paintAndSweep();
  try {
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        if (records[i].addedNodes.length) {
          try { sweep(); } catch (e) {}
          return;
        }
      }
    }).observe(document.documentElement || document, { childList: true, subtree: true });
  } catch (e) {}

