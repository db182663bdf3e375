/*
 * Holds the questions that pages ask (alerts, confirmations, prompts, leave warnings and logins)
 * until the browser answers them. The signal handlers turn each request into a Held record in the
 * view's ViewQuestions, give it a serial and call the listener; the browser then reads pending()
 * and replies through answer() with that serial. A question can also end without an answer, by a
 * new load, by the engine cancelling a login, or with the view itself. Whichever way it goes, a
 * record leaves the list once and its reference is dropped once. All of it runs on the main
 * thread.
 */
#include <algorithm>
#include <memory>

#include "platform/gtk/gtk_internal.hpp"
#include "platform/gtk/view_extras/gtk_view_extras.hpp"
#include "platform/view_extras/page_dialogs.hpp"

// WebKitGTK's "script-dialog" and "authenticate" would draw English dialogs
// over the view ("Close", "Authentication Required"). Each request is held
// (referenced, the signal answered TRUE) until the browser answers it.
namespace lumra::platform::gtk {
namespace {

// Key under which a view's ViewQuestions hangs on its widget; its presence also marks the view as
// attached.
constexpr const char* kHeldKey = "lumra-page-dialogs";

// One question with its engine object; exactly one of the two pointers is set. Copying a Held
// copies the pointers without taking a reference, so only one copy may go to release().
struct Held {
  PageDialog dialog;
  WebKitScriptDialog* script = nullptr;            // referenced, or null
  WebKitAuthenticationRequest* login = nullptr;  // referenced, or null
};

// One view's questions; freed with the view, which ends them.
struct ViewQuestions {
  std::vector<Held> held;
  const std::function<void()>* listener = nullptr;  // the backend's, outlives every view
  void changed() const {
    if (listener != nullptr && *listener) (*listener)();
  }
};

void on_login_cancelled(WebKitAuthenticationRequest* request, gpointer data);

// Answers the engine and drops the reference, after which `h` must not be used. `owner` must be
// the same pointer that on_authenticate connected with, or the disconnect finds no handler.
void release(Held& h, const PageDialogAnswer& answer, ViewQuestions* owner) {
  if (h.script != nullptr) {
    switch (webkit_script_dialog_get_dialog_type(h.script)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(h.script, answer.accept);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Closed without OK, the page gets null, as it expects.
        if (answer.accept) webkit_script_dialog_prompt_set_text(h.script, answer.text.c_str());
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT: break;
    }
    // The answer has to be set before this: closing lets the waiting page script go on with
    // whatever is stored in the dialog.
    webkit_script_dialog_close(h.script);
    webkit_script_dialog_unref(h.script);
  }
  if (h.login != nullptr) {
    // Disconnected before the reply, so a "cancelled" raised by it cannot come back into
    // on_login_cancelled, and no handler keeps a pointer to `owner`.
    g_signal_handlers_disconnect_by_func(h.login, reinterpret_cast<gpointer>(on_login_cancelled), owner);
    if (answer.accept) {
      WebKitCredential* credential = webkit_credential_new(answer.text.c_str(), answer.password.c_str(),
                                                           WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(h.login, credential);
      webkit_credential_free(credential);
    } else {
      webkit_authentication_request_cancel(h.login);
    }
    g_object_unref(h.login);
  }
}

// Every question of the view ends with "cancel".
void end_all(ViewQuestions& q, bool tell) {
  if (q.held.empty()) return;
  std::vector<Held> gone;
  gone.swap(q.held);
  for (Held& h : gone) release(h, PageDialogAnswer{}, &q);
  if (tell) q.changed();
}

// The view is gone: nothing of it is drawn any more, so nobody is told.
void free_questions(gpointer data) {
  std::unique_ptr<ViewQuestions> q(static_cast<ViewQuestions*>(data));
  end_all(*q, false);
}

// Serials start at 1 and are shared by all views, so an answer with a stale serial cannot hit a
// newer question.
std::uint64_t next_serial() {
  static std::uint64_t serial = 0;  // main thread only
  return ++serial;
}

// The listener is called after the push, so a pending() call made from inside it already sees the
// new question.
void hold(ViewQuestions& q, Held h) {
  h.dialog.serial = next_serial();
  q.held.push_back(std::move(h));
  q.changed();
}

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

PageDialogKind kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return PageDialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return PageDialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return PageDialogKind::leave;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
  }
  // Alerts end up here, and so would a dialog type that the switch does not list.
  return PageDialogKind::alert;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  Held h;
  h.dialog.kind = kind_of(webkit_script_dialog_get_dialog_type(dialog));
  h.dialog.message = text_or_empty(webkit_script_dialog_get_message(dialog));
  // The default text exists for prompts only, so it is read for no other kind.
  if (h.dialog.kind == PageDialogKind::prompt)
    h.dialog.value = text_or_empty(webkit_script_dialog_prompt_get_default_text(dialog));
  h.dialog.site = text_or_empty(webkit_web_view_get_uri(view));
  // The reference keeps the dialog open after this handler returns; without it the engine would
  // finish the dialog at once.
  h.script = webkit_script_dialog_ref(dialog);
  hold(*static_cast<ViewQuestions*>(data), std::move(h));
  return TRUE;
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  auto* q = static_cast<ViewQuestions*>(data);
  Held h;
  h.dialog.kind = PageDialogKind::login;
  h.dialog.message = text_or_empty(webkit_authentication_request_get_realm(request));
  h.dialog.site = text_or_empty(webkit_authentication_request_get_host(request));
  const guint port = webkit_authentication_request_get_port(request);
  // The usual web ports are left out: host example.org with port 8080 becomes "example.org:8080",
  // with 443 it stays "example.org".
  if (port != 0 && port != 80 && port != 443) h.dialog.site += ":" + std::to_string(port);
  h.dialog.retry = webkit_authentication_request_is_retry(request) != FALSE;
  // Only the user name is offered to the browser; a proposed password is not passed on.
  if (WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request)) {
    h.dialog.value = text_or_empty(webkit_credential_get_username(proposed));
    webkit_credential_free(proposed);
  }
  h.login = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
  g_signal_connect(request, "cancelled", G_CALLBACK(on_login_cancelled), q);
  hold(*q, std::move(h));
  return TRUE;
}

// The engine gave the login up itself (its load stopped).
void on_login_cancelled(WebKitAuthenticationRequest* request, gpointer data) {
  auto* q = static_cast<ViewQuestions*>(data);
  auto it = std::find_if(q->held.begin(), q->held.end(), [&](const Held& h) { return h.login == request; });
  if (it == q->held.end()) return;
  g_signal_handlers_disconnect_by_func(request, reinterpret_cast<gpointer>(on_login_cancelled), q);
  // Drops the reference from on_authenticate. No reply is sent, as the engine has already given
  // the request up.
  g_object_unref(request);
  q->held.erase(it);
  q->changed();
}

// A new load (the user typed an address, clicked a link, went back) leaves
// the old page's questions behind. A login asked for this load comes after
// its start.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) end_all(*static_cast<ViewQuestions*>(data), true);
}

WebKitWebView* widget_of(WebView& view) {
  auto* gtk_view = dynamic_cast<GtkWebView*>(&view);
  return gtk_view != nullptr ? gtk_view->widget() : nullptr;
}

ViewQuestions* questions_of(WebView& view) {
  WebKitWebView* widget = widget_of(view);
  return widget != nullptr ? static_cast<ViewQuestions*>(g_object_get_data(G_OBJECT(widget), kHeldKey)) : nullptr;
}

class GtkPageDialogs final : public PageDialogs {
 public:
  void attach(WebView& view) override {
    WebKitWebView* widget = widget_of(view);
    if (widget == nullptr || g_object_get_data(G_OBJECT(widget), kHeldKey) != nullptr) return;
    // The record points at the listener_ member, not at a copy, so a listener set later also
    // reaches views attached earlier.
    auto* q = new ViewQuestions{{}, &listener_};
    g_object_set_data_full(G_OBJECT(widget), kHeldKey, q, free_questions);
    g_signal_connect(widget, "script-dialog", G_CALLBACK(on_script_dialog), q);
    g_signal_connect(widget, "authenticate", G_CALLBACK(on_authenticate), q);
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), q);
  }

  void set_listener(std::function<void()> changed) override { listener_ = std::move(changed); }

  // Returns copies in the order the questions arrived; a view that was never attached gives an
  // empty list.
  std::vector<PageDialog> pending(WebView& view) override {
    std::vector<PageDialog> out;
    if (ViewQuestions* q = questions_of(view))
      for (const Held& h : q->held) out.push_back(h.dialog);
    return out;
  }

  void answer(WebView& view, std::uint64_t serial, const PageDialogAnswer& answer) override {
    ViewQuestions* q = questions_of(view);
    if (q == nullptr) return;
    auto it = std::find_if(q->held.begin(), q->held.end(), [&](const Held& h) { return h.dialog.serial == serial; });
    // The question may have ended on its own before the answer came; the late answer is dropped.
    if (it == q->held.end()) return;
    // Taken out of the list before the release, because replying can run handlers that change the
    // list and would leave `it` dangling.
    Held h = *it;
    q->held.erase(it);
    release(h, answer, q);
    q->changed();
  }

 private:
  std::function<void()> listener_;
};

}  // namespace

void install_gtk_page_dialogs() { (void)install_page_dialogs(std::make_unique<GtkPageDialogs>()); }

}  // namespace lumra::platform::gtk
