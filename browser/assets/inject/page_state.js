  // What the page holds that must not be lost by putting the tab to sleep:
  // playing media, typed input not yet sent, a focused field, a floating
  // video; and where it was scrolled. The browser runs
  // window.__lumraProbe() in this world and reads the answer "msstate".
  // Every step is guarded: a page that breaks one leaves that value false.
  (function () {
    function playing() {
      var list = document.querySelectorAll("video, audio");
      for (var i = 0; i < list.length; i++) {
        var m = list[i];
        if (!m.paused && !m.ended && m.readyState > 2) return true;
      }
      return false;
    }

    function dirty(el) {
      if (!el || el.disabled || el.readOnly || el.type === "hidden") return false;
      if (el.type === "checkbox" || el.type === "radio") return el.checked !== el.defaultChecked;
      if (el.tagName === "SELECT") {
        // A select has no defaultValue of its own: the default is the option
        // marked selected in the markup, else the first one.
        var def = "";
        for (var i = 0; i < el.options.length; i++) {
          if (el.options[i].defaultSelected) { def = el.options[i].value; break; }
        }
        if (!def && el.options.length) def = el.options[0].value;
        return el.selectedIndex > 0 && el.value !== def;
      }
      var v = typeof el.value === "string" ? el.value : "";
      return v !== "" && v !== el.defaultValue;
    }

    function deepActive(doc) {
      var el = doc.activeElement;
      for (var i = 0; i < 8 && el && el.shadowRoot && el.shadowRoot.activeElement; i++) el = el.shadowRoot.activeElement;
      return el;
    }

    function editable(el) {
      return !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable === true);
    }

    // Typing and, for the focused field, whether its text is unsent.
    function focusState(doc) {
      var out = { typing: false, form: false };
      var el = deepActive(doc);
      if (editable(el)) {
        out.typing = true;
        out.form = el.isContentEditable ? /\S/.test(el.textContent || "") : dirty(el);
      } else if (el && el.tagName === "IFRAME") {
        var inner = null;
        try { inner = el.contentDocument; } catch (e) { inner = null; }
        if (!inner) {
          out.typing = true; // a field in another site's frame still holds the input method
        } else {
          var innerEl = deepActive(inner);
          if (editable(innerEl)) {
            out.typing = true;
            out.form = innerEl.isContentEditable ? /\S/.test(innerEl.textContent || "") : dirty(innerEl);
          }
        }
      }
      return out;
    }

    // Rich-text boxes (mail, chat, editors) the user typed into: their text
    // counts as unsent while they stay in the page, focused or not.
    var edited = [];
    try {
      document.addEventListener("input", function (e) {
        var el = e.target;
        if (!e.isTrusted || !el || el.isContentEditable !== true) return;
        if (edited.indexOf(el) < 0) edited.push(el);
      }, true);
    } catch (e) {}

    function editedDraft() {
      for (var i = 0; i < edited.length; i++) {
        var el = edited[i];
        if (el.isConnected !== false && el.isContentEditable === true && /\S/.test(el.textContent || "")) return true;
      }
      return false;
    }

    function fieldsDirty(doc) {
      var list = doc.querySelectorAll("input, textarea, select");
      for (var i = 0; i < list.length; i++) if (dirty(list[i])) return true;
      return false;
    }

    // A frame this script does not run in (about:blank, srcdoc: an editor's
    // usual home): its editable text counts as a draft, since whether it
    // was typed cannot be told.
    function bareFrameDraft(doc) {
      if (fieldsDirty(doc)) return true;
      var body = doc.body;
      if (!body) return false;
      if (doc.designMode === "on" || body.isContentEditable === true) return /\S/.test(body.textContent || "");
      var boxes = doc.querySelectorAll("[contenteditable]");
      for (var i = 0; i < boxes.length; i++) {
        if (boxes[i].isContentEditable === true && /\S/.test(boxes[i].textContent || "")) return true;
      }
      return false;
    }

    // Editors in frames of this page's own origin (another site's frame
    // cannot be read): each frame's copy of this script knows what was
    // typed in it.
    function framesDirty(depth) {
      if (depth > 4) return false;
      var frames = document.querySelectorAll("iframe, frame");
      for (var i = 0; i < frames.length; i++) {
        var win = null, doc = null;
        try { win = frames[i].contentWindow; doc = frames[i].contentDocument; } catch (e) { continue; }
        if (!win || !doc) continue;
        try {
          if (typeof win.__lumraDraft === "function") {
            if (win.__lumraDraft(depth + 1)) return true;
          } else if (bareFrameDraft(doc)) {
            return true;
          }
        } catch (e) {}
      }
      return false;
    }

    function anyDirty(depth) {
      return fieldsDirty(document) || editedDraft() || framesDirty(depth || 0);
    }
    window.__lumraDraft = function (depth) { return anyDirty(depth); };

    window.__lumraProbe = function () {
      var r = { tw: "msstate", media: false, form: false, typing: false, pip: false, x: 0, y: 0 };
      try { r.media = playing(); } catch (e) {}
      try {
        if (document.hasFocus()) {
          var f = focusState(document);
          r.typing = f.typing;
          r.form = f.form;
        }
      } catch (e) {}
      try { if (!r.form) r.form = anyDirty(); } catch (e) {}
      try { r.pip = !!document.pictureInPictureElement; } catch (e) {}
      try { r.x = window.scrollX || 0; r.y = window.scrollY || 0; } catch (e) {}
      lumraPost(r);
    };
  })();
