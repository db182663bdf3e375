  // The video site's ads: stripped from the player and page data before the
  // site's code reads them, their elements hidden, skip buttons pressed and
  // ads that still start run through. Decided once per document.
  function ytForHost(h) {
    h = String(h || "").toLowerCase();
    for (var k in YT_SITES) {
      if (!Object.prototype.hasOwnProperty.call(YT_SITES, k)) continue;
      if (h === k || h.slice(-(k.length + 1)) === "." + k) return !!YT_SITES[k];
    }
    return !!YT_DEFAULT;
  }

  var YT_HOST_RE = /(^|\.)(youtube\.com|youtube-nocookie\.com)$/;
  var ytOn = YT_HOST_RE.test(String(location.hostname || "").toLowerCase()) && ytForHost(location.hostname);
  window.__lumraYTEnabled = ytOn;

  var AD_RENDERER_SET = {};
  for (var ri = 0; ri < AD_RENDERERS.length; ri++) AD_RENDERER_SET[AD_RENDERERS[ri]] = true;
  var AD_FIELD_SET = {};
  for (var fi = 0; fi < AD_FIELDS.length; fi++) AD_FIELD_SET[AD_FIELDS[fi]] = true;
  var ytSanitized = 0;
  var ytReported = false;

  function ytReport(kind) {
    try { window.ipc.postMessage(JSON.stringify({ tw: "ytad", kind: kind })); } catch (e) {}
  }
  function ytReportData() {
    ytSanitized++;
    if (ytReported) return;
    ytReported = true;
    ytReport("data");
  }

  function isAdRenderer(v) {
    if (!v || typeof v !== "object" || Array.isArray(v)) return false;
    for (var k in v) if (Object.prototype.hasOwnProperty.call(v, k) && AD_RENDERER_SET[k] === true) return true;
    return false;
  }

  var WRAPPERS = ["content", "item", "renderer", "richItemRenderer", "richSectionRenderer"];
  function wrapsAd(el) {
    if (!el || typeof el !== "object") return false;
    if (!Array.isArray(el)) {
      for (var i = 0; i < WRAPPERS.length; i++) {
        var inner = el[WRAPPERS[i]];
        if (inner) {
          if (isAdRenderer(inner)) return true;
          break;
        }
      }
    }
    return isAdRenderer(el.content) || isAdRenderer(el.item);
  }

  function stripAds(v, depth) {
    if (!v || typeof v !== "object" || depth > 22) return v;
    if (Array.isArray(v)) {
      var kept = [];
      for (var i = 0; i < v.length; i++) {
        var el = v[i];
        if (isAdRenderer(el) || wrapsAd(el)) continue;
        kept.push(stripAds(el, depth + 1));
      }
      v.length = 0;
      for (var j = 0; j < kept.length; j++) v.push(kept[j]);
      return v;
    }
    for (var k in v) {
      if (!Object.prototype.hasOwnProperty.call(v, k)) continue;
      if (AD_FIELD_SET[k] === true || AD_RENDERER_SET[k] === true) delete v[k];
      else v[k] = stripAds(v[k], depth + 1);
    }
    return v;
  }

  var AD_MARKERS = ['"adPlacements"', '"playerAds"', '"adSlots"', '"adSlotRenderer"', '"bannerPromoRenderer"',
                    '"adBreakHeartbeatParams"'];
  function hasAdMarker(text) {
    for (var i = 0; i < AD_MARKERS.length; i++) if (text.indexOf(AD_MARKERS[i]) !== -1) return true;
    return false;
  }
  function isApiUrl(u) { return typeof u === "string" && u.indexOf("youtubei/v1/") !== -1; }

  var pageParse = JSON.parse;
  var pageStringify = JSON.stringify;
  function cleanText(u, text) {
    if (!isApiUrl(u) || typeof text !== "string" || !hasAdMarker(text)) return text;
    try {
      var value = pageParse.call(JSON, text);
      stripAds(value, 0);
      ytReportData();
      return pageStringify.call(JSON, value);
    } catch (e) {
      return text;
    }
  }
  function cleanValue(u, value) {
    if (!isApiUrl(u) || !value || typeof value !== "object") return value;
    try {
      stripAds(value, 0);
      ytReportData();
    } catch (e) {}
    return value;
  }

  if (ytOn) {
    ["ytInitialPlayerResponse", "ytInitialData", "ytInitialReelWatchSequenceResponse", "ytInitialGuideData"].forEach(
      function (name) {
        try {
          var stored = stripAds(window[name], 0);
          Object.defineProperty(window, name, {
            configurable: true,
            enumerable: true,
            get: function () { return stored; },
            set: function (v) {
              stored = stripAds(v, 0);
              ytReportData();
            },
          });
        } catch (e) {}
      });

    try {
      var resJson = Response.prototype.json;
      Response.prototype.json = function () {
        var url = this.url;
        return resJson.apply(this, arguments).then(function (v) { return cleanValue(url, v); });
      };
      var resText = Response.prototype.text;
      Response.prototype.text = function () {
        var url = this.url;
        return resText.apply(this, arguments).then(function (t) { return cleanText(url, t); });
      };
    } catch (e) {}

    try {
      ["responseText", "response"].forEach(function (prop) {
        var d = Object.getOwnPropertyDescriptor(XMLHttpRequest.prototype, prop);
        if (!d || !d.get) return;
        Object.defineProperty(XMLHttpRequest.prototype, prop, {
          configurable: true,
          enumerable: d.enumerable,
          get: function () {
            var r = d.get.call(this);
            return typeof r === "string" ? cleanText(this.responseURL, r) : cleanValue(this.responseURL, r);
          },
        });
      });
    } catch (e) {}

    JSON.parse = function (text) {
      var out = pageParse.apply(JSON, arguments);
      if (typeof text === "string" && text.length < 6000000 && hasAdMarker(text)) {
        try {
          stripAds(out, 0);
          ytReportData();
        } catch (e) {}
      }
      return out;
    };

    var SKIP_BTNS = [".ytp-ad-skip-button", ".ytp-ad-skip-button-modern", ".ytp-skip-ad-button",
                     ".ytp-ad-skip-button-container button", ".ytp-ad-overlay-close-button",
                     ".ytp-ad-survey-answer-button", ".ytp-ad-survey-answers .ytp-ad-survey-answer-button",
                     ".ytp-ad-skip-button-slot button"];
    var AD_UI = ["#player-ads", "#masthead-ad", "#offer-module", ".ytp-ad-overlay-container", ".ytp-ad-image-overlay",
                 ".ytp-ad-text-overlay", ".ytp-ad-overlay-slot", ".ytp-ad-player-overlay",
                 ".ytp-ad-player-overlay-layout", ".ytp-ad-progress-list", ".ytp-featured-product",
                 ".ytp-suggested-action", ".ytp-ad-module", ".ytp-ad-text", ".ytp-ad-duration-remaining",
                 ".ytp-ad-badge", ".ytp-ad-preview-container", ".ytp-ad-skip-button-container",
                 ".ytp-ad-overlay-close-container", "ytd-display-ad-renderer", "ytd-promoted-sparkles-web-renderer",
                 "ytd-promoted-sparkles-text-search-renderer", "ytd-compact-promoted-video-renderer",
                 "ytd-ad-slot-renderer", "ytd-in-feed-ad-layout-renderer", "ytd-banner-promo-renderer",
                 "ytd-statement-banner-renderer", "ytd-engagement-panel-section-list-renderer[target-id*=ads]",
                 "ytd-rich-item-renderer:has(ytd-ad-slot-renderer)",
                 "ytd-rich-section-renderer:has(ytd-statement-banner-renderer)", "ytd-inline-survey-renderer",
                 "ytd-carousel-ad-renderer", "ytd-promoted-video-renderer", "ytd-video-masthead-ad-v3-renderer",
                 "ytd-primetime-promo-renderer", "ytd-brand-video-shelf-renderer",
                 "ytd-brand-video-singleton-renderer", "ytd-companion-slot-renderer",
                 "ytd-action-companion-ad-renderer", "ytd-enforcement-message-view-model",
                 "tp-yt-paper-dialog:has(ytd-enforcement-message-view-model)"];

    var ytStyle = function () {
      try {
        if (!window.__lumraYTEnabled || !document.documentElement || document.getElementById("__tw_yt")) return;
        var st = document.createElement("style");
        st.id = "__tw_yt";
        st.textContent = AD_UI.join(",") + "{display:none !important;}";
        document.documentElement.appendChild(st);
      } catch (e) {}
    };

    var removeEnforcement = function () {
      try {
        var found = document.querySelectorAll("ytd-enforcement-message-view-model");
        for (var i = 0; i < found.length; i++) {
          var box = found[i].closest("tp-yt-paper-dialog, ytd-popup-container");
          (box || found[i]).remove();
        }
        var backdrop = document.querySelector("tp-yt-iron-overlay-backdrop.opened");
        if (backdrop) backdrop.classList.remove("opened");
      } catch (e) {}
    };

    var ytTimer = null;
    var ytAd = null;  // the ad being handled: {reported, video, muted, rate, paused}
    var stopTimer = function () {
      if (ytTimer !== null) clearInterval(ytTimer);
      ytTimer = null;
    };
    var ytTick = function () {
      try {
        if (!window.__lumraYTEnabled) return stopTimer();
        removeEnforcement();
        var player = document.querySelector(".html5-video-player");
        if (!player) return stopTimer();
        var showing = player.classList.contains("ad-showing") || player.classList.contains("ad-interrupting") ||
                      !!player.querySelector(".ytp-ad-player-overlay, .ytp-ad-overlay-container, .ytp-ad-module");
        var video = player.querySelector("video");
        if (showing) {
          if (ytTimer === null) ytTimer = setInterval(ytTick, 250);
          var first = ytAd === null;
          if (first) ytAd = { reported: false, video: null, muted: false, rate: 1, paused: false };
          if (!ytAd.reported) {
            ytAd.reported = true;
            ytReport("skip");
          }
          for (var s = 0; s < SKIP_BTNS.length; s++) {
            var buttons = player.querySelectorAll(SKIP_BTNS[s]);
            for (var b = 0; b < buttons.length; b++) {
              try { buttons[b].click(); } catch (e) {}
            }
          }
          // An ad that began without a video element is left to the clicks.
          if (first && video) {
            ytAd.video = video;
            ytAd.muted = video.muted;
            ytAd.rate = video.playbackRate || 1;
            ytAd.paused = video.paused;
            video.muted = true;
            video.playbackRate = 16;
          }
          if (ytAd.video) {
            var d = ytAd.video.duration;
            if (isFinite(d) && d > 0 && d - ytAd.video.currentTime > 0.15) ytAd.video.currentTime = d;
          }
        } else if (ytAd !== null) {
          var was = ytAd;
          ytAd = null;
          stopTimer();
          if (was.video) {
            was.video.muted = was.muted;
            was.video.playbackRate = was.rate || 1;
            if (!was.paused && was.video.paused) {
              try {
                var started = was.video.play();
                if (started && started.catch) started.catch(function () {});
              } catch (e) {}
            }
          }
        }
      } catch (e) {}
    };

    var watchPlayer = function () {
      try {
        var player = document.querySelector(".html5-video-player");
        if (!player || player.__lumraYT) return;
        player.__lumraYT = true;
        new MutationObserver(ytTick).observe(player, { attributes: true, attributeFilter: ["class", "style"] });
        ytTick();
      } catch (e) {}
    };

    var ytNav = function () {
      ytStyle();
      watchPlayer();
      ytTick();
      removeEnforcement();
      try {
        if (window.ytInitialPlayerResponse) stripAds(window.ytInitialPlayerResponse, 0);
        if (window.ytInitialData) stripAds(window.ytInitialData, 0);
      } catch (e) {}
    };

    try {
      document.addEventListener("DOMContentLoaded", ytNav, { capture: true, once: true });
      window.addEventListener("yt-navigate-finish", ytNav, true);
      document.addEventListener("yt-navigate-finish", ytNav, true);
      document.addEventListener("yt-page-data-updated", ytNav, true);
      document.addEventListener("yt-page-data-fetched", ytNav, true);
      if (document.readyState !== "loading") ytNav();
    } catch (e) {}
  }
