// The AI panel's commands in the App on the fake backend, with the request
// going to a stand-in service on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai_stand_in.hpp"
#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "import/backup_file.hpp"
#include "platform/system/fake/fake_system.hpp"
#include "settings/settings.hpp"
#include "support/temp_dir.hpp"
#include "storage/profile_paths.hpp"
#include "storage/store.hpp"

namespace lumra::app {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Drives the chat through the same JSON commands the panel sends. The request runs on a worker,
// and its reply comes back as a posted event that the test must take and hand on itself, so
// nothing changes in the app until take_reply is called.
class AiChat : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    // A custom endpoint together with a custom model sends the requests to the local service.
    app().store.settings.ai_endpoint = service.base() + "/v1";
    app().store.settings.ai_model_custom = "local-model";
  }

  void send(const json& message) { commands::handle_chrome_command(app(), message.dump()); }

  // Waits for the worker's one reply and hands it to the hub.
  bool take_reply() {
    // The wait has a limit, so a reply that never comes fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      for (AppEvent& e : posted()) {
        if (std::holds_alternative<AiReply>(e)) {
          // Handled here on the test's own thread. Other kinds of events in the batch are passed
          // over.
          handle_app_event(app(), std::move(e));
          return true;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Reads the store file from disk and not the app's memory, so it shows what would survive a
  // restart. A file that cannot be read gives an empty list.
  std::vector<storage::AiMessage> saved_history() {
    auto store = storage::read_store_file(storage::profile_dir("default") / "store.json");
    return store ? store->ai_history : std::vector<storage::AiMessage>{};
  }

  testing::AiStandIn service;
};

TEST_F(AiChat, AQuestionIsAnsweredKeptAndSaved) {
  service.answer("Ответ модели", "served-model");
  send({{"cmd", "aiSend"}, {"text", "  Сколько будет 2+2? "}});
  // Set while the command is handled, before any reply. This flag is what turns the second
  // question away.
  EXPECT_TRUE(app().ai.busy);
  EXPECT_EQ(app().ui.open_panel, "ai");
  EXPECT_EQ(app().status, "LUMRA AI думает…");
  // A second question while the first is out changes nothing.
  send({{"cmd", "aiSend"}, {"text", "ещё"}});
  ASSERT_EQ(app().ai.history.size(), 1u);

  ASSERT_TRUE(take_reply());
  EXPECT_FALSE(app().ai.busy);
  EXPECT_EQ(app().status, "LUMRA AI ответил.");
  EXPECT_EQ(app().ai.model_label, "served-model");
  // The question is stored without the blanks around it, and the same trimmed text is what the
  // service receives.
  const std::vector<storage::AiMessage> talk = {{"user", "Сколько будет 2+2?"}, {"assistant", "Ответ модели"}};
  EXPECT_EQ(app().ai.history, talk);
  EXPECT_EQ(saved_history(), talk);
  // Two questions were sent but one request arrived, so the second was dropped and not queued.
  ASSERT_EQ(service.seen().size(), 1u);
  const json body = json::parse(service.seen().front().body);
  EXPECT_EQ(body["model"], "local-model");
  // The question is the second of two messages; the first one is added by the app.
  EXPECT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][1]["content"], "Сколько будет 2+2?");

  send({{"cmd", "aiClear"}});
  EXPECT_TRUE(app().ai.history.empty());
  // Clearing is saved at once, so the old conversation does not come back from disk.
  EXPECT_TRUE(saved_history().empty());
  EXPECT_EQ(app().status, "История LUMRA AI очищена.");
}

// The error joins the status code and the body of the answer, and the status line shows the same
// text. The question stays in the history with no reply after it.
TEST_F(AiChat, AFailedRequestKeepsTheQuestionAndShowsTheError) {
  service.reply(testing::AiStandIn::with(500, "down"));
  send({{"cmd", "aiSend"}, {"text", "вопрос"}});
  ASSERT_TRUE(take_reply());
  EXPECT_EQ(app().ai.error, "Провайдер ответил кодом 500: down");
  EXPECT_EQ(app().status, app().ai.error);
  ASSERT_EQ(app().ai.history.size(), 1u);
  EXPECT_EQ(app().ai.history.front().role, "user");
}

TEST_F(AiChat, QuestionsThatStartNoRequest) {
  // White space only: nothing at all.
  send({{"cmd", "aiSend"}, {"text", " \n "}});
  EXPECT_TRUE(app().ai.history.empty());
  EXPECT_FALSE(app().ai.busy);

  // An endpoint without a model: the question stays, the toast says why.
  app().store.settings.ai_model_custom = "  ";
  // A model name of blanks counts as none. The question has been added to the history by the time
  // this is noticed, and since the app is not busy the next one is accepted too.
  send({{"cmd", "aiSend"}, {"text", "первый"}});
  EXPECT_EQ(app().status, "Для своего провайдера укажи модель в настройках AI.");
  EXPECT_FALSE(app().ai.busy);
  send({{"cmd", "aiSend"}, {"text", "второй"}});
  EXPECT_EQ(app().ai.history.size(), 2u);

  // Switched off: the panel opens with the note, the conversation stays.
  app().store.settings.ai_on = false;
  // Closed first, so that finding it open afterwards is the work of this command.
  app().ui.open_panel.reset();
  send({{"cmd", "aiSend"}, {"text", "третий"}});
  EXPECT_EQ(app().ai.error, "LUMRA AI выключен в настройках.");
  EXPECT_EQ(app().ui.open_panel, "ai");
  // Unlike the missing model, the off switch is checked before the question is stored, so the
  // count is still two.
  EXPECT_EQ(app().ai.history.size(), 2u);
  EXPECT_TRUE(service.seen().empty());
}

// Saving off concerns the stored copy alone: the open conversation still holds the question and
// the answer.
TEST_F(AiChat, WithSavingOffTheStoreKeepsNoConversation) {
  app().store.settings.ai_save = false;
  service.answer("ответ");
  send({{"cmd", "aiSend"}, {"text", "вопрос"}});
  ASSERT_TRUE(take_reply());
  EXPECT_EQ(app().ai.history.size(), 2u);
  EXPECT_TRUE(app().store.ai_history.empty());
  EXPECT_TRUE(saved_history().empty());
}

TEST_F(AiChat, ThePageTextGoesWithEveryQuestionUntilDropped) {
  // No tab is open yet, so there is no page to take text from.
  send({{"cmd", "aiContext"}});
  EXPECT_EQ(app().ai.error, "Сначала открой страницу.");

  const std::uint64_t tab = open_tab("https://a.test/");
  // Answers the script that reads the page text and leaves the others to the fake's own handling.
  // A script result is JSON, so the text is passed as a quoted string.
  views().script_responder = [](const platform::fake::ViewRecord&, const platform::fake::ScriptCall& call)
      -> std::optional<platform::ScriptResult> {
    if (call.source.find("innerText") == std::string::npos) return std::nullopt;
    return platform::ScriptResult(json("  Текст страницы\n").dump());
  };
  send({{"cmd", "aiContext"}});
  EXPECT_EQ(app().status, "Беру текст страницы…");
  // The cut to 10000 characters happens inside the page, so a long document is not carried over
  // whole.
  EXPECT_EQ(tab_record(tab).scripts.back().source, "document.body ? document.body.innerText.slice(0, 10000) : ''");
  // Lets the fake view deliver the script result, which then shows up as a posted event.
  loop.run_pending();
  bool got = false;
  for (AppEvent& e : posted()) {
    if (std::holds_alternative<PageText>(e)) {
      handle_app_event(app(), std::move(e));
      got = true;
    }
  }
  ASSERT_TRUE(got);
  // The blanks and the line feed around the text are trimmed before it is kept and counted. The
  // count is in characters: 5 + 1 + 8 = 14, while the UTF-8 text takes 27 bytes.
  EXPECT_EQ(app().ai.page_context, "Текст страницы");
  EXPECT_EQ(app().status, "Контекст страницы: 14 символов. Он уйдёт только со следующим вопросом.");

  service.answer("один");
  send({{"cmd", "aiSend"}, {"text", "первый"}});
  ASSERT_TRUE(take_reply());
  service.answer("два");
  send({{"cmd", "aiSend"}, {"text", "второй"}});
  ASSERT_TRUE(take_reply());
  // Dropping the context leaves the conversation as it is; the third request shows the difference.
  send({{"cmd", "aiClearContext"}});
  EXPECT_EQ(app().status, "Контекст страницы убран.");
  EXPECT_FALSE(app().ai.page_context);
  service.answer("три");
  send({{"cmd", "aiSend"}, {"text", "третий"}});
  ASSERT_TRUE(take_reply());

  const auto seen = service.seen();
  ASSERT_EQ(seen.size(), 3u);
  const auto page_sent = [](const auto& s) {
    // The raw body is searched, where a line feed is still the two characters backslash and n,
    // hence the doubled backslashes.
    return s.body.find("Вот этот текст:\\n\\nТекст страницы") != std::string::npos;
  };
  EXPECT_TRUE(page_sent(seen[0]));
  EXPECT_TRUE(page_sent(seen[1]));
  EXPECT_FALSE(page_sent(seen[2]));
}

// The key stays with the endpoint it was given for: a backup file that
// names another endpoint but brings no key (an export never carries one)
// changes neither the endpoint nor the model.
class AiBackup : public AiChat {
 protected:
  // Skips AiChat::SetUp and calls the base directly, because the app has to be made once, with the
  // fake system services that let the test answer file dialogs.
  void SetUp() override {
    test::AppFixture::SetUp();
    auto fake = platform::system::fake::make_fake_system();
    // Taken before the services are moved into the app; afterwards this plain pointer is the
    // test's way to reach the dialogs.
    dialogs = fake.dialogs;
    make_app({.system = std::move(fake.services)});
    auto& st = app().store.settings;
    st.ai_endpoint = service.base() + "/v1";
    st.ai_model_custom = "local-model";
    settings::set_ai_key(st, "sk-mine");
  }

  void import_backup(const settings::Settings& in_file) {
    import::Backup file;
    file.settings = in_file;
    testing::write_file(dir.path() / "copy.json", import::backup_text(file));
    // The answer has to be queued before the command goes out, because the import asks the dialog
    // which file to open.
    dialogs->answers.push_back(dir.path() / "copy.json");
    send({{"cmd", "backupImport"}});
    finish_import();
  }

  testing::AiStandIn elsewhere;
  testing::TempDir dir;
  platform::system::fake::FakeFileDialogs* dialogs = nullptr;
};

// Two services are running, and the backup points at the second one. The question asked after the
// import shows where the request and the key really go.
TEST_F(AiBackup, AFileWithoutAKeyCannotSendTheStoredKeyToItsEndpoint) {
  service.answer("ответ своего сервиса");
  elsewhere.answer("ответ чужого сервиса");
  // Starts as a copy of the current settings, so the endpoint, the model, the empty key and the
  // theme are the differences the import sees.
  settings::Settings theirs = app().store.settings;
  theirs.ai_endpoint = elsewhere.base() + "/v1";
  theirs.ai_model_custom = "their-model";
  theirs.ai_key.clear();
  // A harmless change that proves the file was read and applied. Without it, an import that did
  // nothing would pass the endpoint checks too.
  theirs.theme = "light";
  import_backup(theirs);
  EXPECT_EQ(app().store.settings.theme, "light");  // the rest of the file is taken
  EXPECT_EQ(app().store.settings.ai_endpoint, service.base() + "/v1");
  EXPECT_EQ(app().store.settings.ai_model_custom, "local-model");

  send({{"cmd", "aiSend"}, {"text", "Привет"}});
  ASSERT_TRUE(take_reply());
  // No request at all reached the other service, so neither the key nor the question did.
  EXPECT_TRUE(elsewhere.seen().empty());
  ASSERT_EQ(service.seen().size(), 1u);
  // The stored key survived the import although the file's own key was empty, and it still goes to
  // the endpoint it was set for.
  EXPECT_EQ(service.seen()[0].header("Authorization"), "Bearer sk-mine");
  EXPECT_EQ(json::parse(service.seen()[0].body)["model"], "local-model");
}

}  // namespace
}  // namespace lumra::app
