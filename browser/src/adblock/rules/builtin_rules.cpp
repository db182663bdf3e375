/*
 * Supplies the rule set compiled into the program. Two local helpers return the blocked hosts and
 * the cosmetic selectors, and builtin_rules joins them with the ad field names, renderer names and
 * video-site paths. Each call builds a new, independent value, so a caller may change its copy
 * freely. The JSON record in rules.cpp takes its defaults from builtin_rules, so an edit here also
 * changes what an incomplete rules document is filled up with.
 */
#include "adblock/rules/rules.hpp"
#include "base/time.hpp"

namespace lumra::adblock {
namespace {

// Ad servers and exchanges, tag managers and analytics, visitor recording,
// error reporting and monitoring, push notifications, native-ad networks and
// counters, and the ad or metrics hosts of large services. The first two
// also name the ad frames hidden by the cosmetic list.
std::vector<std::string> builtin_blocked_hosts() {
  // Bare lower-case names, without scheme, port or path. An entry also covers the hosts below it,
  // so a shared domain is listed by its ad or metrics host: "mc.yandex.ru" leaves the rest of
  // yandex.ru reachable, while "yandex.ru" would block all of it.
  return {
      "doubleclick.net", "googlesyndication.com", "googleadservices.com", "google-analytics.com",
      "googletagmanager.com", "googletagservices.com", "adnxs.com", "criteo.com",
      "criteo.net", "taboola.com", "outbrain.com", "adform.net",
      "rubiconproject.com", "pubmatic.com", "openx.net", "casalemedia.com",
      "amazon-adsystem.com", "moatads.com", "scorecardresearch.com", "quantserve.com",
      "hotjar.com", "mouseflow.com", "crazyegg.com", "fullstory.com",
      "clarity.ms", "sentry.io", "bugsnag.com", "newrelic.com",
      "nr-data.net", "onesignal.com", "pushwoosh.com", "mgid.com",
      "revcontent.com", "zergnet.com", "yandexadexchange.net", "adriver.ru",
      "liveinternet.ru", "tns-counter.ru", "adfox.ru", "smartadserver.com",
      "adsrvr.org", "bidswitch.net", "contextweb.com", "sharethrough.com",
      "teads.tv", "yieldmo.com", "33across.com", "media.net",
      "lijit.com", "sovrn.com", "indexww.com", "adroll.com",
      "bluekai.com", "demdex.net", "krxd.net", "exelator.com",
      "eyeota.net", "rlcdn.com", "adsafeprotected.com", "doubleverify.com",
      "chartbeat.com", "chartbeat.net", "mixpanel.com", "segment.io",
      "segment.com", "amplitude.com", "heap.io", "inspectlet.com",
      "luckyorange.com", "smartlook.com", "logrocket.io", "raygun.io",
      "rollbar.com", "trackjs.com", "pushcrew.com", "pushengage.com",
      "subscribers.com", "webpushr.com", "propellerads.com", "popads.net",
      "adcash.com", "exoclick.com", "juicyads.com", "trafficjunky.net",
      "adskeeper.com", "lentainform.com", "directadvert.ru", "begun.ru",
      "counter.ru", "openstat.net", "statcounter.com", "histats.com",
      "clicky.com", "addthis.com", "sharethis.com", "advertising.com",
      "adition.com", "adtech.de", "serving-sys.com", "an.yandex.ru",
      "mc.yandex.ru", "ads.twitter.com", "analytics.twitter.com", "static.ads-twitter.com",
      "ads.linkedin.com", "an.facebook.com", "pixel.facebook.com", "top-fwz1.mail.ru",
      "ad.mail.ru", "rs.mail.ru", "ads.pinterest.com", "ct.pinterest.com",
      "ads.tiktok.com", "analytics.tiktok.com", "bat.bing.com", "ads.yahoo.com",
      "analytics.yahoo.com", "ads.vk.com", "ad.doubleclick.net", "stats.wp.com",
      "px.ads.linkedin.com",
  };
}

// CSS selectors, in raw strings where they hold quotes. "^=" compares the start of the whole
// attribute: [class^="ad-slot"] matches class="ad-slot-top box" but not class="box ad-slot". "*="
// matches anywhere, so [class*="advert"] also takes "advertiser-info"; a short text there reaches
// far. "~" matches later siblings under the same parent.
std::vector<std::string> builtin_cosmetic() {
  return {
      ".adsbygoogle", ".ad", ".ads",
      ".advert", ".advertisement", ".advertising",
      ".ad-container", ".ad-wrapper", ".ad-slot",
      ".ad-banner", ".ad-unit", ".ads-container",
      ".ads-wrapper", ".adsbox", ".ad-placeholder",
      ".ad-placement", ".adblock-stub", R"([id^="google_ads"])",
      R"([id^="div-gpt-ad"])", R"([id^="ad-slot"])", R"([id^="ad_banner"])",
      R"([class^="ad-slot"])", R"([class*="advert"])", R"([class*="sponsored-post"])",
      "[data-ad-slot]", "[data-ad-unit]", "[data-google-query-id]",
      // The ad frames of the first two blocked hosts.
      R"(iframe[src*="doubleclick.net"])", R"(iframe[src*="googlesyndication.com"])",
      R"(iframe[src*="adservice"])", R"(iframe[id^="google_ads_iframe"])", "ins.adsbygoogle",
      ".promo-banner", ".sponsored-content", ".native-ad",
      ".outbrain-widget", ".taboola-widget", R"([id^="taboola"])",
      R"([id^="outbrain"])", ".social-share-sticky", ".newsletter-popup",
      ".cookie-consent-banner ~ .ads",
  };
}

}  // namespace

// The result is not constant: `updated` is the time of the call, so two calls in different seconds
// give sets that compare unequal and have different hashes. Compare single members when checking
// whether a set still equals the built-in one.
Rules builtin_rules() {
  // The domains are string views, while a path rule holds its host as std::string, so they are
  // converted once and copied into each entry below.
  const std::string video(kVideoSiteDomain), no_cookie(kVideoSiteNoCookieDomain);
  // Designated initialisers must follow the order in which Rules declares its members. The
  // no-cookie domain needs its own path entries because it is not a subdomain of the main one.
  // With `sha256` empty, verify_rules_hash returns false for this set until a caller stores the
  // result of rules_hash in it.
  return Rules{
      .version = "2026.11.27",
      .updated = base::unix_seconds(),
      .ad_fields = {
        "adPlacements", "adSlots", "playerAds",
        "pausedAdBreakingPlaylist", "adBreakHeartbeatParams", "adServingData",
        "instreamAdConfig", "adParams", "adQueryParams",
        "adTagParameters", "adBreakParams", "adBreakConfig",
        "adBreakServiceParams", "adSlotMetadata", "adLayoutMetadata",
        "adSlotAndLayoutMetadata", "playerAdParams", "adClientParams",
        "adSignalsInfo", "adThrottled", "adSafetyReason",
      },
      .ad_renderers = {
        "adSlotRenderer", "adSlotAndLayoutMetadata", "displayAdRenderer",
        "promotedSparklesWebRenderer", "promotedSparklesTextSearchRenderer", "compactPromotedVideoRenderer",
        "promotedVideoRenderer", "inFeedAdLayoutRenderer", "bannerPromoRenderer",
        "statementBannerRenderer", "carouselAdRenderer", "inlineSurveyRenderer",
        "videoMastheadAdV3Renderer", "mastheadAdV3Renderer", "primetimePromoRenderer",
        "brandVideoShelfRenderer", "brandVideoSingletonRenderer", "adBlockerDetectionRenderer",
      },
      .cosmetic = builtin_cosmetic(),
      .blocked_hosts = builtin_blocked_hosts(),
      .youtube_paths = {
          {video, "/api/stats/ads"}, {video, "/api/stats/ad"}, {video, "/pagead/"},
          {video, "/ptracking"}, {video, "/get_midroll_info"}, {video, "/youtubei/v1/ads"},
          {video, "/youtubei/v1/player/ad"}, {no_cookie, "/pagead/"}, {no_cookie, "/ptracking"},
      },
      .sha256 = {},
  };
}

}  // namespace lumra::adblock
