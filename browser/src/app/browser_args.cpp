#include "app/browser_args.hpp"

#include <charconv>

#include "base/text.hpp"

namespace lumra::app {
namespace {

constexpr const char* kDisabled[] = {
    "msEdgeSidebarV2", "msEdgeShoppingAssistant", "msEdgeSearchBar", "msEdgeVisualSearch",
    "msEdgeCollections", "msEdgeWebCapture", "msEdgeTranslate", "msEdgeAutofill",
    "CalculatedNativeWinOcclusion", "msWebView2BrowserHitTransparent", "Translate", "MediaRouter",
    "OptimizationHints", "OptimizationGuideModelDownloading", "AutofillServerCommunication",
    "InterestFeedContentSuggestions", "PaintHolding", "SegmentationPlatform", "NetworkTimeServiceQuerying",
    "CertificateTransparencyComponentUpdater", "HeavyAdPrivacyMitigations", "DecodeTilesInBackground"};
constexpr const char* kInspectorVariable = "WEBKIT_INSPECTOR_SERVER";
constexpr const char* kCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";
// Set by the entry for a private Tor session from its own argument.
constexpr const char* kPrivateTorVariable = "LUMRA_PRIVATE_TOR";
constexpr const char* kDebugPortVariable = "LUMRA_CDP_PORT";
constexpr const char* kLegacyDebugPortVariable = "FENIK_CDP_PORT";

constexpr const char* kEnabled[] = {"DnsOverHttps", "NetworkService", "Http3Client", "PreferIPv6OverIPv4"};

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!base::is_ascii_digit(c)) return false;
  return true;
}

std::string switch_text(const BrowserArgs& a) {
  std::string t = "--disable-features=" + join(a.disabled_features) +
                  " --disable-component-update --disable-component-extensions-with-background-pages"
                  " --disable-default-apps --disable-breakpad --disable-crash-reporter"
                  " --disable-domain-reliability --no-first-run --no-default-browser-check --noerrdialogs"
                  " --no-pings --metrics-recording-only --autoplay-policy=no-user-gesture-required"
                  " --enable-features=" +
                  join(a.enabled_features) +
                  " --dns-prefetch-enable --disk-cache-size=134217728 --media-cache-size=134217728";
  if (a.bg_limit) {
    t += " --disable-extensions --disable-sync --disable-background-networking --disable-gpu-shader-disk-cache";
  }
  t += a.hw_accel ? " --enable-gpu-rasterization --enable-zero-copy --enable-gpu-memory-buffer-video-frames"
                  : " --disable-gpu --disable-gpu-compositing";
  if (a.debug_port_text) t += " --remote-debugging-port=" + *a.debug_port_text;
  return t;
}

}  // namespace

std::optional<std::string> debug_port_text(const base::EnvConfig& env) {
  std::optional<std::string> value = env.lumra_cdp_port;
  if (!value || !base::is_valid_utf8(*value)) value = env.fenik_cdp_port;
  if (!value || !all_digits(*value)) return std::nullopt;
  return value;
}

BrowserArgs build_browser_args(bool hw_accel, bool bg_limit, const base::EnvConfig& env) {
  BrowserArgs a;
  a.hw_accel = hw_accel;
  a.bg_limit = bg_limit;
  a.disabled_features.assign(std::begin(kDisabled), std::end(kDisabled));
  a.enabled_features.assign(std::begin(kEnabled), std::end(kEnabled));
  if (hw_accel) {
    a.disabled_features.emplace_back("DisableGpuDriverBugWorkarounds");
    a.enabled_features.emplace_back("VideoHardwareDecoding");
    a.enabled_features.emplace_back("HardwareMediaKeyHandling");
  }
  a.debug_port_text = debug_port_text(env);
  if (a.debug_port_text) {
    unsigned value = 0;
    const auto& s = *a.debug_port_text;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc() && end == s.data() + s.size() && value >= 1 && value <= 65535) {
      a.debug_port = static_cast<std::uint16_t>(value);
    }
  }
  a.text = switch_text(a);
  return a;
}

BrowserArgs build_browser_args(const settings::Settings& settings, const base::EnvConfig& env) {
  return build_browser_args(settings.hw_accel, settings.bg_limit, env);
}

std::optional<std::string> inspector_address(const BrowserArgs& args) {
  if (!args.debug_port) return std::nullopt;
  return "127.0.0.1:" + std::to_string(*args.debug_port);
}

EnvChanges engine_environment(const BrowserArgs& args) {
  return {{kInspectorVariable, inspector_address(args)},
          {kCompositingVariable, args.hw_accel ? std::nullopt : std::optional<std::string>("1")}};
}

EnvChanges own_copy_environment() {
  // The debugging port too: the copy would start its inspector on the port
  // this process already holds.
  return {{kInspectorVariable, std::nullopt}, {kCompositingVariable, std::nullopt}, {kPrivateTorVariable, std::nullopt},
          {kDebugPortVariable, std::nullopt}, {kLegacyDebugPortVariable, std::nullopt}};
}

}  // namespace lumra::app
