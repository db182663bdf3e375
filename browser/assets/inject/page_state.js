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

    // A document switched to design mode is one editor as a whole; the
    // engine may not report its body as contenteditable.
    function inDesignMode(el) {
      var doc = el && (el.nodeType === 9 ? el : el.ownerDocument);
      return !!doc && doc.designMode === "on";
    }

    function editable(el) {
      return !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable === true || inDesignMode(el));
    }

    // The text of an editor: a design-mode document's is its body's.
    function editorHasText(el) {
      if (inDesignMode(el)) {
        var doc = el.nodeType === 9 ? el : el.ownerDocument;
        return !!doc.body && /\S/.test(doc.body.textContent || "");
      }
      return /\S/.test(el.textContent || "");
    }

    function editorText(el) {
      return el.isContentEditable || inDesignMode(el) ? editorHasText(el) : dirty(el);
    }

    // Typing and, for the focused field, whether its text is unsent.
    function focusState(doc) {
      var out = { typing: false, form: false };
      var el = deepActive(doc);
      if (editable(el)) {
        out.typing = true;
        out.form = editorText(el);
      } else if (el && el.tagName === "IFRAME") {
        var inner = null;
        try { inner = el.contentDocument; } catch (e) { inner = null; }
        if (!inner) {
          out.typing = true; // a field in another site's frame still holds the input method
        } else {
          var innerEl = deepActive(inner);
          if (editable(innerEl)) {
            out.typing = true;
            out.form = editorText(innerEl);
          }
        }
      }
      return out;
    }

    // Rich-text boxes (mail, chat, editors) the user typed into: their text
    // counts as unsent while they stay in the page, focused or not. Typing
    // inside a frame fires on the frame's document, so every readable
    // frame's document gets the same listener (see watchFrames).
    var edited = [];
    function onInput(e) {
      var el = e.target;
      if (!e.isTrusted || !el) return;
      if (inDesignMode(el)) el = el.nodeType === 9 ? el : el.ownerDocument;
      else if (el.isContentEditable !== true) return;
      if (edited.indexOf(el) < 0) edited.push(el);
    }

    function editedDraft() {
      for (var i = 0; i < edited.length; i++) {
        var el = edited[i];
        if (el.nodeType === 9) {
          // A frame taken out of the page leaves its document without a window.
          if (el.defaultView && inDesignMode(el) && editorHasText(el)) return true;
        } else if (el.isConnected !== false && el.isContentEditable === true && editorHasText(el)) {
          return true;
        }
      }
      return false;
    }

    function fieldsDirty(doc) {
      var list = doc.querySelectorAll("input, textarea, select");
      for (var i = 0; i < list.length; i++) if (dirty(list[i])) return true;
      return false;
    }

    // The documents of this page's own-origin frames, nested ones too
    // (another site's frame cannot be read).
    function frameDocs(doc, depth, out) {
      if (depth > 4) return out;
      var frames = doc.querySelectorAll("iframe, frame");
      for (var i = 0; i < frames.length; i++) {
        var inner = null;
        try { inner = frames[i].contentDocument; } catch (e) { inner = null; }
        if (!inner) continue;
        out.push(inner);
        frameDocs(inner, depth + 1, out);
      }
      return out;
    }

    // Follows typing in a document and in its frames. Registering the same
    // listener twice is a no-op, and it is needed again: a frame that
    // navigates gets a new document, and an editor's document.open() wipes
    // the listeners of the one it rewrites. So it runs whenever a frame
    // loads, whenever the focus leaves for a frame (a click into it), and
    // at every probe.
    function watch(doc) {
      doc.addEventListener("input", onInput, true);
      doc.addEventListener("load", onFrameLoad, true);
      var win = doc.defaultView;
      if (win && win.addEventListener) win.addEventListener("blur", onLeave, true);
    }
    function watchFrames() {
      try {
        var docs = frameDocs(document, 0, []);
        for (var i = 0; i < docs.length; i++) {
          try { watch(docs[i]); } catch (e) {}
        }
      } catch (e) {}
    }
    function onFrameLoad(e) {
      var t = e.target;
      if (t && (t.tagName === "IFRAME" || t.tagName === "FRAME")) watchFrames();
    }
    function onLeave(e) {
      if (e.target && e.target.nodeType !== 1) watchFrames(); // the window itself, not a field in it
    }
    try { watch(document); } catch (e) {}

    // A frame this script does not run in (about:blank, srcdoc: an editor's
    // usual home): its editable text counts as a draft, since whether it
    // was typed cannot be told.
    function bareFrameDraft(doc) {
      var body = doc.body;
      if (!body) return false;
      if (body.isContentEditable === true) return editorHasText(body);
      var boxes = doc.querySelectorAll("[contenteditable]");
      for (var i = 0; i < boxes.length; i++) {
        if (boxes[i].isContentEditable === true && editorHasText(boxes[i])) return true;
      }
      return false;
    }

    // Own-origin frames: a design-mode document with text is a draft (an
    // editor's text, not the page's), as are changed fields; a frame's own
    // copy of this script knows what was typed in its boxes; without one,
    // any editable text counts.
    function framesDirty() {
      var docs = frameDocs(document, 0, []);
      for (var i = 0; i < docs.length; i++) {
        var doc = docs[i];
        try {
          if (inDesignMode(doc) && editorHasText(doc)) return true;
          if (fieldsDirty(doc)) return true;
          var win = doc.defaultView;
          if (win && typeof win.__lumraTyped === "function") {
            if (win.__lumraTyped()) return true;
          } else if (bareFrameDraft(doc)) {
            return true;
          }
        } catch (e) {}
      }
      return false;
    }

    function anyDirty() {
      watchFrames();
      return fieldsDirty(document) || editedDraft() || framesDirty();
    }
    window.__lumraTyped = function () { return editedDraft(); };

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
