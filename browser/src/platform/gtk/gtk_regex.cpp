// GLib's regular expressions (PCRE) for the expressions the core's own
// matcher cannot read: look-around and back-references. Backtracking can
// take exponential time, so every expression carries PCRE's own limit on
// its work and a search that reaches it counts as no match.
#include <glib.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gtk/gtk_platform.hpp"

namespace lumra::platform::gtk {
namespace {

// Start-of-pattern settings may only lower the library's limits, never
// raise them, so an expression cannot undo them with its own.
constexpr std::string_view kLimits = "(*LIMIT_MATCH=1000000)(*LIMIT_HEAP=65536)";
constexpr std::size_t kCacheSize = 256;
// Long addresses are searched every time rather than kept.
constexpr std::size_t kKeptKeyBytes = 8192;

struct RegexUnref {
  void operator()(GRegex* r) const { g_regex_unref(r); }
};
using Regex = std::unique_ptr<GRegex, RegexUnref>;

// Null for an expression that does not compile, so it is not tried again.
GRegex* compiled(std::string_view expression) {
  thread_local std::unordered_map<std::string, Regex> cache;
  const std::string key(expression);
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  if (cache.size() >= kCacheSize) cache.clear();
  GError* error = nullptr;
  const std::string source = std::string(kLimits) + key;
  GRegex* regex = g_regex_new(source.c_str(), static_cast<GRegexCompileFlags>(0), static_cast<GRegexMatchFlags>(0),
                              &error);
  if (error != nullptr) g_error_free(error);
  return cache.emplace(key, Regex(regex)).first->second.get();
}

}  // namespace

std::optional<bool> regex_search(std::string_view expression, std::string_view text) {
  if (expression.find('\0') != std::string_view::npos ||
      !g_utf8_validate(expression.data(), static_cast<gssize>(expression.size()), nullptr))
    return std::nullopt;
  GRegex* regex = compiled(expression);
  if (regex == nullptr) return std::nullopt;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  // Every view-model push asks again for the same page: the answers are
  // kept, so a slow expression costs its time once per address.
  thread_local std::unordered_map<std::string, bool> answers;
  std::string key(expression);
  key.push_back('\0');
  key.append(text);
  if (auto it = answers.find(key); it != answers.end()) return it->second;
  if (answers.size() >= kCacheSize) answers.clear();
  GError* error = nullptr;
  bool found = g_regex_match_full(regex, text.data(), static_cast<gssize>(text.size()), 0,
                                  static_cast<GRegexMatchFlags>(0), nullptr, &error) != FALSE;
  // A search that ran out of its limit found nothing.
  if (error != nullptr) {
    found = false;
    g_error_free(error);
  }
  if (key.size() <= kKeptKeyBytes) answers.emplace(std::move(key), found);
  return found;
}

}  // namespace lumra::platform::gtk
