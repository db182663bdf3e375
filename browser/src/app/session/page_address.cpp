/*
 * Updates a tab's stored address, search mark and internal flag from the address its page reports.
 */
#include "app/session/page_address.hpp"

namespace lumra::app::session {

void note_page_address(tabs::Tab& tab, const std::string& url) {
  if (url.empty() || url == "about:blank") return;
  // The userscript install page keeps its own address.
  if (!tab.url.starts_with("lumra://userscript")) tab.url = url;
  if (url.starts_with("http")) tab.search_query.reset();
  // An address of another scheme, such as data:, leaves the flag as it was.
  if (url.starts_with("lumra://")) {
    tab.internal = true;
  } else if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("file://")) {
    tab.internal = false;
  }
}

}  // namespace lumra::app::session
