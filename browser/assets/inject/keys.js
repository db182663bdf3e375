  // The browser's keys. While a page has the focus it gets every key press,
  // so the browser's combinations travel to it as messages and the page
  // never sees them. Only presses the user made count.
  var FORWARDED_KEYS = {};
  [
    "ctrl+t", "ctrl+w", "ctrl+l", "ctrl+r", "ctrl+d", "ctrl+tab", "ctrl+shift+tab", "ctrl+shift+i",
    "alt+arrowleft", "alt+arrowright", "alt+home", "f5", "ctrl+equal", "ctrl+-", "ctrl+0", "ctrl+shift+t",
    "ctrl+shift+n", "ctrl+shift+d", "ctrl+f", "ctrl+m", "ctrl+shift+m", "ctrl+shift+a", "ctrl+shift+b",
    "ctrl+shift+l", "alt+a", "ctrl++", "ctrl+=", "f11"
  ].forEach(function (c) { FORWARDED_KEYS[c] = true; });

  // Letters and digits by their place on the keyboard, so Ctrl+T is
  // "ctrl+t" in any layout.
  function keyName(e) {
    var code = e.code || "";
    if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (code === "Minus" || code === "NumpadSubtract") return "-";
    if (code === "Equal" || code === "NumpadAdd") return "+";
    // Shift+Tab comes as the left-tab key, which the engine cannot name.
    if (e.key === "Unidentified" && code) return code.toLowerCase();
    return String(e.key || "").toLowerCase();
  }

  function comboOf(e) {
    return (e.ctrlKey || e.metaKey ? "ctrl+" : "") + (e.altKey ? "alt+" : "") + (e.shiftKey ? "shift+" : "") + keyName(e);
  }

  // Where the keyboard's menu opens: at the focused element or the selection.
  function menuPlace() {
    var place = { x: 12, y: 12, kind: 0, editable: false, sel: "", link: "" };
    try {
      var a = document.activeElement;
      var field = a && (a.tagName === "INPUT" || a.tagName === "TEXTAREA");
      var sel = "";
      if (field && typeof a.selectionStart === "number") sel = a.value.substring(a.selectionStart, a.selectionEnd);
      else if (window.getSelection()) sel = String(window.getSelection());
      place.sel = sel;
      place.kind = sel ? 2 : 0;
      place.editable = !!(field || (a && a.isContentEditable));
      var link = a && a.closest ? a.closest("a[href]") : null;
      if (link) place.link = link.href;
      var r = null;
      if (a && a !== document.body && a.getBoundingClientRect) r = a.getBoundingClientRect();
      else if (sel && window.getSelection().rangeCount) r = window.getSelection().getRangeAt(0).getBoundingClientRect();
      if (r) {
        place.x = Math.max(0, Math.round(r.left));
        place.y = Math.max(0, Math.round(r.bottom));
      }
    } catch (err) {}
    return place;
  }

  document.addEventListener("keydown", function (e) {
    try {
      if (!e.isTrusted) return;
      if (e.key === "Escape" && e.shiftKey && !e.ctrlKey && !e.altKey) {
        stopEvent(e);
        lumraPost({ tw: "key", combo: "shift+escape", secret: PW_SECRET });
        return;
      }
      if (e.key === "Escape" && !e.ctrlKey && !e.altKey) {
        // The page keeps its Escape too (closing its own dialogs).
        lumraPost({ tw: "escape", secret: PW_SECRET });
        return;
      }
      if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && !e.ctrlKey && !e.altKey)) {
        stopEvent(e);
        var place = menuPlace();
        place.tw = "ctxkey";
        place.secret = PW_SECRET;
        lumraPost(place);
        return;
      }
      var combo = comboOf(e);
      if (!FORWARDED_KEYS[combo]) return;
      stopEvent(e);
      lumraPost({ tw: "key", combo: combo, secret: PW_SECRET });
    } catch (err) {}
  }, true);
