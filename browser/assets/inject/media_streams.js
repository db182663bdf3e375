  // Live camera, microphone and screen streams the page holds: the browser
  // keeps such a tab awake. Each stream counts once and is let go once,
  // whichever of its ends is seen first.
  (function () {
    try {
      var devices = navigator.mediaDevices;
      if (window.__lumraMediaPatched || !devices) return;
      window.__lumraMediaPatched = true;
      window.__lumraMediaStreams = 0;
      var report = function () {
        try { window.ipc.postMessage(JSON.stringify({ tw: "streams", count: window.__lumraMediaStreams })); } catch (e) {}
      };
      var track = function (stream) {
        if (!stream || typeof stream.addEventListener !== "function") return;
        var live = true;
        var release = function () {
          if (!live) return;
          live = false;
          window.__lumraMediaStreams = Math.max(0, (window.__lumraMediaStreams || 0) - 1);
          report();
        };
        window.__lumraMediaStreams = (window.__lumraMediaStreams || 0) + 1;
        report();
        stream.addEventListener("inactive", release);
        var tracks = typeof stream.getTracks === "function" ? stream.getTracks() : [];
        tracks.forEach(function (t) {
          t.addEventListener("ended", function () {
            var all = stream.getTracks().every(function (x) { return x.readyState === "ended"; });
            if (all) release();
          });
        });
      };
      ["getUserMedia", "getDisplayMedia"].forEach(function (name) {
        var original = devices[name];
        if (typeof original !== "function") return;
        devices[name] = function () {
          return original.apply(this, arguments).then(function (stream) {
            try { track(stream); } catch (e) {}
            return stream;
          });
        };
      });
    } catch (e) {}
  })();
