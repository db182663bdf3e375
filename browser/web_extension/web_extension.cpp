// Runs inside each WebKit web process: decides every request with the
// browser's rules and tells the browser which process renders each page.
#include <webkit2/webkit-web-extension.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "adblock/request_class.hpp"

namespace {

// The web process's main thread is the only one that touches this.
std::unique_ptr<lumra::adblock::RequestRules> rules;

// The browser sends (as blocked hosts, b protection on).
void take_rules(GVariant* params) {
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(asb)"))) return;
  GVariantIter* iter = nullptr;
  gboolean protection = TRUE;
  g_variant_get(params, "(asb)", &iter, &protection);
  std::vector<std::string> hosts;
  const char* host = nullptr;
  while (g_variant_iter_loop(iter, "&s", &host)) hosts.emplace_back(host);
  g_variant_iter_free(iter);
  rules = std::make_unique<lumra::adblock::RequestRules>(hosts, protection != FALSE);
}

// A thin handler: the decision and its reason come from the classifier.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  if (!rules) return FALSE;  // no rules yet: load
  const char* uri = webkit_uri_request_get_uri(request);
  auto decision = lumra::adblock::classify_request(uri != nullptr ? uri : "", *rules);
  return decision.verdict == lumra::adblock::Verdict::block ? TRUE : FALSE;
}

void report_process(WebKitWebPage* page) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("lumra-pid", g_variant_new_int32(getpid())),
                                       nullptr, nullptr, nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  report_process(page);
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "lumra-rules") != 0) return FALSE;
  take_rules(webkit_user_message_get_parameters(message));
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                 GVariant* user_data) {
  take_rules(user_data);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}
