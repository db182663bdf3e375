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

  // What the sweep hid, with the inline display each element had before,
  // so switching protection off gives the page back as it was.
  var hidden = [];
  function sweep() {
    if (window.__lumraProtect === false || !SELECTORS) return;
    var found = document.querySelectorAll(SELECTORS);
    for (var i = 0; i < found.length; i++) {
      var el = found[i];
      if (el.__twHide) continue;
      el.__twHide = true;
      hidden.push([el, el.style.getPropertyValue("display"), el.style.getPropertyPriority("display")]);
      el.style.setProperty("display", "none", "important");
    }
  }
  function unhide() {
    var style = document.getElementById("__tw_cosmetic");
    if (style) style.remove();
    var list = hidden;
    hidden = [];
    for (var i = 0; i < list.length; i++) {
      var el = list[i][0];
      el.__twHide = false;
      if (list[i][1]) el.style.setProperty("display", list[i][1], list[i][2]);
      else el.style.removeProperty("display");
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

