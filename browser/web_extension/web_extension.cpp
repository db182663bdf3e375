// Runs inside each WebKit web process: decides every request with the
// browser's rules, carries page messages with their true sender and tells
// the browser which process renders each page.
#include <sys/prctl.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adblock/request_class.hpp"
#include "page_bridge.hpp"
#include "platform/bridge_names.hpp"

namespace {

#if LUMRA_TEST_HOOKS
constexpr const char* kTestCrashMarker = "__lumra_test_crash__";
constexpr const char* kTestEarlyCrashMarker = "__lumra_test_crash_early__";

// The process leaves no core dump: where dumps are on, each one is gigabytes
// written to the test's folder, slow enough to stall the test and big enough
// to fill the disk.
[[noreturn]] void crash_without_dump() {
  prctl(PR_SET_DUMPABLE, 0);
  std::abort();
}
#endif

// The web process's main thread is the only one that touches this.
std::unique_ptr<lumra::adblock::RequestRules> rules;

std::vector<std::string> texts_of(GVariant* list) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

std::vector<lumra::adblock::PathRule> path_rules_of(GVariant* list) {
  std::vector<lumra::adblock::PathRule> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* host = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(&iter, "(&s&s)", &host, &path)) out.push_back({host, path});
  return out;
}

// The browser sends (as blocked hosts, b protection on), or with the video
// site's ad paths (as blocked hosts, a(ss) host and path, b protection on).
void take_rules(GVariant* params) {
  if (params == nullptr) return;
  bool with_paths = g_variant_is_of_type(params, G_VARIANT_TYPE("(asa(ss)b)"));
  if (!with_paths && !g_variant_is_of_type(params, G_VARIANT_TYPE("(asb)"))) return;
  GVariant* hosts = g_variant_get_child_value(params, 0);
  GVariant* paths = with_paths ? g_variant_get_child_value(params, 1) : nullptr;
  GVariant* protection = g_variant_get_child_value(params, with_paths ? 2 : 1);
  rules = std::make_unique<lumra::adblock::RequestRules>(
      texts_of(hosts), g_variant_get_boolean(protection) != FALSE,
      paths != nullptr ? path_rules_of(paths) : std::vector<lumra::adblock::PathRule>{});
  g_variant_unref(hosts);
  if (paths != nullptr) g_variant_unref(paths);
  g_variant_unref(protection);
}

// A refused request is told to the view like the page script's own reports
// (an unprivileged page message from the page's address), so the ad-block
// panel's count holds what the network filter stopped too.
void report_blocked(WebKitWebPage* page, const char* uri) {
  const char* page_uri = webkit_web_page_get_uri(page);
  const std::string text = lumra::adblock::blocked_request_report(uri);
  GVariant* params = g_variant_new("(ssbb)", page_uri != nullptr ? page_uri : "", text.c_str(), TRUE, FALSE);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(lumra::platform::bridge::kPageMessage, params),
                                       nullptr, nullptr, nullptr);
}

// A thin handler: the decision and its reason come from the classifier. A
// blocked or swallowed request simply fails; WebKit cannot answer it with a
// made-up status.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
#if LUMRA_TEST_HOOKS
  // A test page whose process crashes as its request leaves, before the
  // engine commits it: the browser still names the page before.
  if (uri != nullptr && std::strstr(uri, kTestEarlyCrashMarker) != nullptr) crash_without_dump();
#endif
  if (!rules) {
    // No rules yet: only the userscript rule, which needs none, applies.
    return lumra::adblock::is_userscript_url(uri != nullptr ? uri : "") ? TRUE : FALSE;
  }
  auto decision = lumra::adblock::classify_request(uri != nullptr ? uri : "", *rules);
  if (decision.verdict == lumra::adblock::Verdict::block) report_blocked(page, uri != nullptr ? uri : "");
  return decision.verdict == lumra::adblock::Verdict::load ? FALSE : TRUE;
}

void report_process(WebKitWebPage* page) {
  auto* message = webkit_user_message_new(lumra::platform::bridge::kProcessId, g_variant_new_int32(getpid()));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

#if LUMRA_TEST_HOOKS
// A test page that crashes the process each time its document has loaded:
// the browser's answer to a page that cannot load is tested with a real
// crash. The browser may or may not have heard of the commit by then.
void on_document_loaded(WebKitWebPage* page, gpointer) {
  const char* uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || std::strstr(uri, kTestCrashMarker) == nullptr) return;
  crash_without_dump();
}
#endif

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
#if LUMRA_TEST_HOOKS
  g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
#endif
  report_process(page);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), lumra::platform::bridge::kRequestRules) != 0) return FALSE;
  take_rules(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                 GVariant* user_data) {
  take_rules(user_data);
  lumra::web_extension::install_page_bridge(extension);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
