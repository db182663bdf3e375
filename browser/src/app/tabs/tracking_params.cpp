/*
 * Cuts an address into base, query and fragment, drops the listed query segments and joins the
 * rest again, so kept parameters stay byte for byte in their order. Nothing is decoded: a
 * percent-encoded name does not match the list.
 */
#include "app/tabs/tracking_params.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"

namespace lumra::app::tabs {
namespace {

bool is_tracking(std::string_view name) {
  return std::any_of(kTrackingParams.begin(), kTrackingParams.end(),
                     [&](std::string_view p) { return base::equals_ignore_ascii_case(name, p); });
}

}  // namespace

std::optional<std::string> without_tracking_params(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::nullopt;
  const std::size_t hash = url.find('#');
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : url.substr(hash);
  const std::string_view base = url.substr(0, hash);
  const std::size_t question = base.find('?');
  if (question == std::string_view::npos) return std::nullopt;

  std::vector<std::string_view> kept;
  bool removed = false;
  // "??" opens the query too: the name starts after the last of them.
  std::string_view query = base.substr(question + 1);
  while (query.starts_with('?')) query.remove_prefix(1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view segment = query.substr(0, amp);
    const std::string_view name = segment.substr(0, segment.find('='));
    if (!segment.empty() && is_tracking(name)) {
      removed = true;
    } else if (!segment.empty()) {
      kept.push_back(segment);
    }
    // Must leave before the next line: npos + 1 wraps to 0, nothing would be cut and the loop
    // would never end.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!removed) return std::nullopt;

  // From "/p?utm_id=1&&b=2#top" only "b=2" is kept, giving "/p?b=2#top"; with nothing kept, no '?'
  // is written either.
  std::string out(base.substr(0, question));
  while (out.ends_with('?')) out.pop_back();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += kept[i];
  }
  out += fragment;
  return out;
}

}  // namespace lumra::app::tabs
