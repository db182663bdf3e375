#pragma once

// The questions a page puts to the user: its script's alert, confirm,
// prompt and leave-page question, and a site's HTTP login. The engine would
// draw its own English dialogs over the view; a backend that supports this
// holds each question instead until the browser, having drawn it in Russian,
// answers what the user chose. A question belongs to its view: the view's
// next load (the user went elsewhere) and its end answer it "cancel".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web_view.hpp"

namespace lumra::platform {

enum class PageDialogKind { alert, confirm, prompt, leave, login };

struct PageDialog {
  // Names this question in the program: an answer given for an earlier one
  // (a click already on its way when the page asked again) is dropped.
  std::uint64_t serial = 0;
  PageDialogKind kind = PageDialogKind::alert;
  std::string message{};  // the page's text; for a login, the site's realm
  std::string value{};    // a prompt's default text; a login's proposed user name
  std::string site{};     // the asking page's address; for a login, host and port
  bool retry = false;     // a login whose last name and password were refused
};

struct PageDialogAnswer {
  bool accept = false;  // OK (confirm, prompt, leave, login), else closed
  std::string text{};   // a prompt's text; a login's user name
  std::string password{};
};

class PageDialogs {
 public:
  virtual ~PageDialogs() = default;
  // From now on the view's questions wait for answer().
  virtual void attach(WebView& view) = 0;
  // Runs on the main thread whenever a view's questions change (one came,
  // one ended); the browser redraws.
  virtual void set_listener(std::function<void()> changed) = 0;
  // The view's questions waiting for an answer, oldest first.
  [[nodiscard]] virtual std::vector<PageDialog> pending(WebView& view) = 0;
  // Answers the view's question `serial`; nothing when it is gone.
  virtual void answer(WebView& view, std::uint64_t serial, const PageDialogAnswer& answer) = 0;
};

// The registered backend: until one is installed, the views keep the
// engine's own handling. Main thread only.
PageDialogs& page_dialogs();
// Replaces the registered backend (nullptr restores the default one) and
// returns the previous one.
std::unique_ptr<PageDialogs> install_page_dialogs(std::unique_ptr<PageDialogs> dialogs);

}  // namespace lumra::platform
