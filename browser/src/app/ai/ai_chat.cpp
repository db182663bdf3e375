/*
 * Takes a question from the AI panel to the provider and puts the answer into the conversation.
 * ask_ai records the question, marks the chat busy and gives a detached thread its own copy of
 * what the request needs; the thread posts one AiReply, and on_ai_reply clears the mark and
 * records the answer. Page text makes a similar trip, from a script in the active tab through a
 * PageText event to on_page_text. The thread and the script callback hold only an EventProxy, so
 * changes to App stay in the functions that receive it.
 */
#include "app/ai/ai_chat.hpp"

#include <thread>

#include <nlohmann/json.hpp>

#include "ai/conversation.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/events/event_queue.hpp"
#include "app/profile/profile_store.hpp"
#include "app/tabs/tab_list.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/text.hpp"
#include "base/version.hpp"

namespace lumra::app::ai_chat {
namespace {

namespace core = lumra::ai;

// The cut is made inside the page, so a huge document does not cross over whole. A document
// without a body gives an empty string.
constexpr const char* kPageTextScript = "document.body ? document.body.innerText.slice(0, 10000) : ''";

void push(App& app) { chrome::sync_chrome_ui(app); }

void open_ai_panel(App& app) {
  app.ui.open_panel = "ai";
  tabs::relayout(app);
}

// The script's completion value is JSON: a string comes back decoded, any
// other value as its text, a failed run as nothing.
std::string page_text_of(const platform::ScriptResult& result) {
  if (!result) return {};
  // With exceptions turned off, malformed JSON gives a discarded value and the raw text is
  // returned instead.
  auto value = nlohmann::json::parse(*result, nullptr, false);
  if (!value.is_discarded() && value.is_string()) return value.get<std::string>();
  return *result;
}

std::string trimmed(const std::string& text) { return std::string(base::trim(text)); }

}  // namespace

// True means that the name was recognised, not that the command succeeded: "aiSend" with blank
// text still returns true.
bool run_ai_command(App& app, const chrome::ChromeCommand& c) {
  if (c.name == "aiSend") {
    ask_ai(app, c.text("text").value_or(""));
  } else if (c.name == "aiContext") {
    attach_page_text(app);
  } else if (c.name == "aiClearContext") {
    drop_ai_page_context(app);
  } else if (c.name == "aiClear") {
    clear_ai_history(app);
  } else {
    return false;
  }
  return true;
}

void ask_ai(App& app, std::string_view text) {
  auto& ai = app.ai;
  const auto& settings = app.store.settings;
  if (!settings.ai_on) {
    ai.error = "LUMRA AI выключен в настройках.";
    open_ai_panel(app);
    return push(app);
  }
  // A second question is dropped while one is under way, before it can reach the history.
  if (ai.busy) return;
  auto question = core::clean_question(text);
  if (!question) return;
  core::append_capped(ai.history, {"user", std::move(*question)});
  store_ai_history(app);

  ai.busy = true;
  ai.error.clear();
  open_ai_panel(app);
  app.status = std::string(kProductName) + " AI думает…";

  core::ChatRequest request;
  // Built after the question was appended, so the history passed here already includes it.
  request.messages = core::request_messages(ai.history, ai.page_context);
  request.endpoint = trimmed(settings.ai_endpoint);
  request.key = trimmed(settings.ai_key);
  request.model = trimmed(settings.ai_model_custom);
  // A custom endpoint needs a model name. No worker starts on this path, so busy is reset here; no
  // reply would come to do it.
  if (!request.endpoint.empty() && request.model.empty()) {
    app.status = "Для своего провайдера укажи модель в настройках AI.";
    ai.busy = false;
    return push(app);
  }
  // The thread is not joined, so it gets a proxy and a request of its own and no reference to App.
  std::thread(ai_request_worker, app.proxy, std::move(request)).detach();
  push(app);
}

// Success and failure both end in a reply, because only on_ai_reply lifts the busy mark of a
// started request.
void ai_request_worker(EventProxy proxy, core::ChatRequest request) {
  core::ChatOutcome outcome = core::ai_chat_request(request);
  AiReply reply;
  if (outcome) {
    reply.result = AiAnswer{std::move(outcome->answer), std::move(outcome->model_label)};
  } else {
    reply.result = std::unexpected(std::move(outcome.error()));
  }
  // With the loop gone nobody waits for the answer.
  (void)send_app_event(proxy, std::move(reply));
}

void on_ai_reply(App& app, AiReply& reply) {
  auto& ai = app.ai;
  ai.busy = false;
  if (!reply.result) {
    ai.error = reply.result.error();
    app.status = reply.result.error();
    return push(app);
  }
  // An empty label leaves the one already shown.
  if (!reply.result->model_label.empty()) ai.model_label = reply.result->model_label;
  core::append_capped(ai.history, {"assistant", std::move(reply.result->answer)});
  store_ai_history(app);
  ai.error.clear();
  app.status = "LUMRA AI ответил.";
  push(app);
}

// With saving off the running conversation stays in app.ai, but the copy saved earlier is erased
// by the next call.
void store_ai_history(App& app) {
  if (app.store.settings.ai_save) {
    app.store.ai_history = app.ai.history;
  } else {
    app.store.ai_history.clear();
  }
  profile_store::save_store(app.store);
}

void attach_page_text(App& app) {
  Tab* tab = tabs::active_tab(app.tabs);
  if (tab == nullptr || !tab->webview) {
    app.ai.error = "Сначала открой страницу.";
    return push(app);
  }
  EventProxy proxy = app.proxy;
  // The result arrives later through the callback, which captures the proxy by value because the
  // tab may be closed by then.
  tab->webview->run_script(kPageTextScript, platform::ScriptWorld::isolated,
                           [proxy](platform::ScriptResult result) {
                             (void)send_app_event(proxy, PageText{page_text_of(result)});
                           });
  app.status = "Беру текст страницы…";
  push(app);
}

void on_page_text(App& app, const PageText& page) {
  const std::string_view text = base::trim(page.text);
  // An empty page leaves any context attached earlier in place.
  if (text.empty()) {
    app.ai.error = "На странице нет текста, который можно взять.";
    return push(app);
  }
  app.ai.page_context = std::string(base::utf8_prefix(text, core::kPageContextChars));
  app.ai.error.clear();
  app.status = "Контекст страницы: " + std::to_string(base::utf8_char_count(text)) +
               " символов. Он уйдёт только со следующим вопросом.";
  push(app);
}

// Affects later questions only; a request already with the worker has its own messages.
void drop_ai_page_context(App& app) {
  app.ai.page_context.reset();
  app.status = "Контекст страницы убран.";
  push(app);
}

// The stored copy is emptied along with the running one, or app_new would bring the old
// conversation back at the next start.
void clear_ai_history(App& app) {
  app.ai.history.clear();
  app.ai.error.clear();
  app.store.ai_history.clear();
  profile_store::save_store(app.store);
  app.status = "История " + std::string(kProductName) + " AI очищена.";
  push(app);
}

}  // namespace lumra::app::ai_chat
