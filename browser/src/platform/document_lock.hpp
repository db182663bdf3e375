#pragma once

#include <string>

#include "platform/web_view.hpp"

namespace lumra::platform {

// Keeps the UI view on its own document. The first load of `document_url`
// is admitted once; afterwards only moves inside the same document (a new
// fragment) pass. Messages are admitted only when they come from that
// document in the main frame, so a page that somehow ends up in the UI
// view cannot issue browser commands.
class DocumentLock {
 public:
  explicit DocumentLock(std::string document_url);

  [[nodiscard]] bool admit_navigation(const std::string& url);
  [[nodiscard]] bool admit_message(const PageMessage& message) const;
  // The view's process died and took the document with it: the next load of
  // the document may be its first again (nothing else can load meanwhile).
  void reopen() { loaded_ = false; }
  const std::string& document_url() const { return document_; }

 private:
  std::string document_;
  bool loaded_ = false;
};

}  // namespace lumra::platform
