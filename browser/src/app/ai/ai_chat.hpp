#pragma once

// The assistant's chat as the running App keeps it: the AI panel's four
// commands, one request at a time on a worker thread, and the answer and
// the page text that come back as events.

#include <string_view>

#include "ai/chat_client.hpp"
#include "app/app.hpp"
#include "app/command/command.hpp"

namespace lumra::app::ai_chat {

// "aiSend", "aiContext", "aiClearContext", "aiClear"; false for any other.
[[nodiscard]] bool run_ai_command(App& app, const chrome::ChromeCommand& c);

void ask_ai(App& app, std::string_view text);
void attach_page_text(App& app);
void drop_ai_page_context(App& app);
void clear_ai_history(App& app);
// Mirrors the conversation into the profile's Store (or empties it there
// when it is not to be kept) and saves the Store.
void store_ai_history(App& app);

// The worker thread's body: one request, one AiReply.
void ai_request_worker(EventProxy proxy, lumra::ai::ChatRequest request);

// The events that complete the commands above.
void on_ai_reply(App& app, AiReply& reply);
void on_page_text(App& app, const PageText& page);

}  // namespace lumra::app::ai_chat
