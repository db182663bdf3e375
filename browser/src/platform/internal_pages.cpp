#include "platform/internal_pages.hpp"

namespace lumra::platform {
namespace {

constexpr std::string_view kScheme = "lumra:";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_internal_page(std::string_view url) {
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (lower(url[i]) != kScheme[i]) return false;
  return true;
}

bool page_may_open_address(std::string_view target, std::string_view committed, bool redirect) {
  if (!is_internal_page(target)) return true;
  // A server's answer never leads into our pages, whoever asked for it.
  if (redirect) return false;
  // Our pages link to each other; nothing else reaches them by itself.
  return is_internal_page(committed);
}

}  // namespace lumra::platform
