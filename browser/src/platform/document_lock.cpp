#include "platform/document_lock.hpp"

namespace lumra::platform {
namespace {

std::string without_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

DocumentLock::DocumentLock(std::string document_url) : document_(std::move(document_url)) {}

bool DocumentLock::admit_navigation(const std::string& url) {
  if (!loaded_) {
    // Only the document the view was created for may be its first.
    if (url != document_) return false;
    loaded_ = true;
    return true;
  }
  // A fragment change stays in the loaded document; a reload or any other
  // address would replace it.
  return url != document_ && without_fragment(url) == without_fragment(document_);
}

bool DocumentLock::admit_message(const PageMessage& message) const {
  return loaded_ && message.main_frame && without_fragment(message.sender_url) == without_fragment(document_);
}

}  // namespace lumra::platform
