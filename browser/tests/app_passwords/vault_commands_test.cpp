#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/ui_bridge/ui_bridge.hpp"
#include "app/housekeeping.hpp"
#include "app/hub.hpp"
#include "app/state/view_model.hpp"
#include "base/crypto_hash.hpp"
#include "platform/secrets/fake_secret_protector.hpp"
#include "platform/system/erasable_clipboard.hpp"
#include "platform/system/fake/fake_desktop_services.hpp"
#include "platform/system/fake/fake_machine.hpp"
#include "storage/profile_paths.hpp"
#include "support/http_serve.hpp"
#include "support/temp_dir.hpp"
#include "vault/open_vault.hpp"
#include "vault/origin.hpp"
#include "vault/passwords_db.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class VaultCommands : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    for (const char* name : {"passwords.db", "passwords.db-wal", "passwords.db-shm", "passwords.db.bak",
                             "passwords.key", "passwords.master", "vault.json", "vault.json.migrated"}) {
      std::error_code ec;
      fs::remove_all(dir() / name, ec);
    }
    make_app();
    app().passwords.protector = protector;
    auto confirmation = std::make_unique<platform::system::fake::FakeConfirmation>();
    confirm = confirmation.get();
    app().system.confirmation = std::move(confirmation);
    auto dialogs = std::make_unique<platform::system::fake::FakeFileDialogs>();
    this->dialogs = dialogs.get();
    app().system.dialogs = std::move(dialogs);
  }

  static fs::path dir() { return storage::current_profile_dir(); }

  // An import runs on its own thread: its result is waited for.
  void send(const json& message) {
    commands::handle_chrome_command(app(), message.dump());
    finish_import();
  }

  json vm() { return state::build_ui_state(app(), app().bridge, {}); }

  // A vault without a master password holding the given logins.
  void create_with(const std::vector<std::array<std::string, 3>>& logins) {
    send({{"cmd", "vaultCreate"}, {"password", ""}, {"repeat", ""}});
    ASSERT_TRUE(app().passwords.vault.has_value()) << app().passwords.vault_error;
    for (const auto& [site, user, password] : logins) {
      send({{"cmd", "vaultSave"}, {"id", 0}, {"origin", site}, {"username", user}, {"password", password}});
      ASSERT_EQ(app().status, "Пароль для " + vault::normalize_origin("https://" + site) + " сохранён.")
          << app().passwords.vault_error;
    }
  }

  std::shared_ptr<platform::secrets::FakeSecretProtector> protector =
      std::make_shared<platform::secrets::FakeSecretProtector>();
  platform::system::fake::FakeConfirmation* confirm = nullptr;
  platform::system::fake::FakeFileDialogs* dialogs = nullptr;
  testing::TempDir temp;
};

TEST_F(VaultCommands, CreateSaveLockUnlockAndTheViewModel) {
  EXPECT_FALSE(vm()["vaultExists"]);
  send({{"cmd", "vaultCreate"}, {"password", "1234567"}, {"repeat", "other"}});
  EXPECT_EQ(app().passwords.vault_error, "Основной пароль — минимум 8 символов.");
  send({{"cmd", "vaultCreate"}, {"password", "пароль12"}, {"repeat", "other"}});
  EXPECT_EQ(app().passwords.vault_error, "Пароли не совпадают.");

  create_with({{"a.test", "ann", "abcdefgh"}, {"b.test", "bob", "abcdefgh"}, {"c.test", "cat", "aB3$efgh1!"}});
  EXPECT_TRUE(fs::exists(dir() / "passwords.key"));
  EXPECT_FALSE(fs::exists(dir() / "passwords.master"));
  send({{"cmd", "vaultCreate"}, {"password", ""}, {"repeat", ""}});
  EXPECT_EQ(app().status, "Хранилище паролей уже создано.");

  // An edit with an empty password keeps the stored one on the same site
  // (letter case aside) and refuses it on another.
  const auto a_id = app().passwords.vault->entries.at(0).id;
  send({{"cmd", "vaultSave"}, {"id", a_id}, {"origin", "HTTPS://A.test"}, {"title", std::string(100, 't')},
        {"username", " ann "}, {"password", ""}});
  EXPECT_EQ(app().passwords.vault->entries.at(0).password, "abcdefgh");
  EXPECT_EQ(app().passwords.vault->entries.at(0).title, std::string(80, 't'));
  EXPECT_EQ(app().passwords.vault->entries.at(0).username, "ann");
  send({{"cmd", "vaultSave"}, {"id", a_id}, {"origin", "z.test"}, {"password", ""}});
  EXPECT_EQ(app().passwords.vault_error, "Пароль пустой.");
  send({{"cmd", "vaultSave"}, {"id", 999}, {"origin", "z.test"}, {"password", "x"}});
  EXPECT_EQ(app().passwords.vault_error, "Запись не найдена. Обнови список паролей.");

  open_tab("https://b.test/login");
  app().ui.open_panel = "passwords";  // the logins are shown in it alone
  json view = vm();
  EXPECT_TRUE(view["vaultOpen"]);
  EXPECT_FALSE(view["vaultMaster"]);
  EXPECT_EQ(view["vaultOrigin"], "https://b.test");
  EXPECT_EQ(view["vaultSiteCount"], 1);
  const auto& entries = view["vault"]["entries"];
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["score"], 2);
  EXPECT_EQ(entries[0]["reason"], "средний");
  EXPECT_TRUE(entries[0]["reused"]);
  EXPECT_TRUE(entries[1]["reused"]);
  EXPECT_FALSE(entries[2]["reused"]);
  EXPECT_EQ(entries[2]["score"], 4);
  for (const auto& e : entries) EXPECT_TRUE(e["password"].is_null());
  EXPECT_EQ(view.dump().find("abcdefgh"), std::string::npos);

  send({{"cmd", "vaultLock"}});
  view = vm();
  EXPECT_FALSE(view["vaultOpen"]);
  EXPECT_TRUE(view["vault"].is_null());
  EXPECT_EQ(view["vaultSiteCount"], 1);  // kept from the open vault
  // A user lock keeps the panel from opening it by itself.
  send({{"cmd", "panel"}, {"name", "passwords"}});
  EXPECT_FALSE(app().passwords.vault.has_value());
  send({{"cmd", "vaultUnlock"}, {"password", ""}});
  EXPECT_EQ(app().status, "Хранилище открыто.");
  EXPECT_EQ(app().passwords.vault->entries.size(), 3u);
  send({{"cmd", "vaultLock"}});
  app().passwords.manual_lock = false;
  app().ui.open_panel.reset();
  send({{"cmd", "panel"}, {"name", "passwords"}});
  EXPECT_TRUE(app().passwords.vault.has_value());
}

// A vault of tens of thousands of logins cost seconds a push when every
// login travelled: the core sorts, counts and searches them, and the panel
// gets its rows only; the site menu gets the active site's logins.
TEST_F(VaultCommands, ThePanelGetsItsRowsSortedCountedAndSearchedByTheCore) {
  create_with({{"b.test", "яна", "abc"}, {"b.test", "ель", "same-pass-1"}, {"b.test", "ёлка", "same-pass-1"},
               {"a.test", "zed", "aB3$efgh1!"}});
  auto& entries = app().passwords.vault->entries;
  std::uint64_t id = entries.back().id;
  for (int i = 0; i < 600; ++i) {
    vault::VaultEntry e;
    e.id = ++id;
    e.origin = "https://m" + std::to_string(1000 + i) + ".test";
    e.username = "user" + std::to_string(i);
    e.password = "Pw-" + std::to_string(i) + "-long-enough!";
    entries.push_back(std::move(e));
  }
  app().ui.open_panel = "passwords";
  const auto usernames = [](const json& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r["username"]);
    return names;
  };

  json v = vm()["vault"];
  EXPECT_EQ(v["count"], 604);
  EXPECT_EQ(v["found"], 604);
  EXPECT_EQ(v["query"], "");
  EXPECT_EQ(v["weak"], 1);     // "abc"
  EXPECT_EQ(v["reused"], 2);   // both logins of "same-pass-1"
  EXPECT_EQ(v["breached"], 0);
  ASSERT_EQ(v["entries"].size(), 500u);
  // By site, then username, in the order a Russian reader expects: "ё" with
  // "е", not after "я".
  const std::vector<std::string> first{"zed", "ёлка", "ель", "яна"};
  const auto names = usernames(v["entries"]);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4), first);
  EXPECT_TRUE(v["entries"][1]["reused"]);
  EXPECT_EQ(v["entries"][3]["score"], 0);
  for (const auto& e : v["entries"]) EXPECT_TRUE(e["password"].is_null());

  // The search runs over site, title and username in any letter case; the
  // rows of another search are not sent.
  send({{"cmd", "listView"}, {"list", "passwords"}, {"query", "  USER59"}});
  v = vm()["vault"];
  EXPECT_EQ(v["query"], "  USER59");
  EXPECT_EQ(v["count"], 604);
  EXPECT_EQ(v["found"], 11);  // user59 and user590…user599
  EXPECT_EQ(usernames(v["entries"]).front(), "user59");
  send({{"cmd", "listView"}, {"list", "passwords"}, {"query", "ЁЛ"}});
  EXPECT_EQ(usernames(vm()["vault"]["entries"]), std::vector<std::string>{"ёлка"});

  // A login deleted from the found rows leaves the counts and the rows.
  const auto gone = vm()["vault"]["entries"][0]["id"].get<std::uint64_t>();
  send({{"cmd", "vaultDelete"}, {"id", gone}});
  v = vm()["vault"];
  EXPECT_EQ(v["count"], 603);
  EXPECT_EQ(v["found"], 0);
  EXPECT_EQ(v["reused"], 0);

  // The site menu lists the active site's logins, however many others.
  open_tab("https://b.test/login");
  app().ui.open_panel = "pwmenu";
  EXPECT_EQ(usernames(vm()["vault"]["entries"]), (std::vector<std::string>{"ель", "яна"}));

  // A closed panel forgets its search: it opens on the whole list again.
  app().ui.open_panel.reset();
  chrome::sync_chrome_ui(app());
  EXPECT_EQ(app().bridge.lists.passwords.query, "");
  app().ui.open_panel = "passwords";
  EXPECT_EQ(vm()["vault"]["found"], 603);
}

TEST_F(VaultCommands, RevealExportAndFirstMasterNeedTheUser) {
  create_with({{"a.test", "ann", "s3cret-one"}});
  const auto id = app().passwords.vault->entries.at(0).id;
  confirm->password = "right";

  send({{"cmd", "vaultReveal"}, {"id", id}, {"winpass", ""}});
  EXPECT_EQ(app().passwords.vault_error,
            "Подтверждение системы не настроено на этом компьютере. Введи пароль своей учётной записи в поле "
            "подтверждения.");
  send({{"cmd", "vaultReveal"}, {"id", id}, {"winpass", "wrong"}});
  EXPECT_EQ(app().passwords.vault_error, "Неверный пароль учётной записи.");
  EXPECT_TRUE(vm()["vault"]["entries"][0]["password"].is_null());
  send({{"cmd", "vaultReveal"}, {"id", id}, {"winpass", "right"}});
  EXPECT_EQ(confirm->prompts.back(), "Показать пароль для https://a.test");
  EXPECT_EQ(vm()["vault"]["entries"][0]["password"], "s3cret-one");
  // Shown for 30 whole seconds, even without anything dropping it.
  clock.advance(29s);
  EXPECT_EQ(vm()["vault"]["entries"][0]["password"], "s3cret-one");
  clock.advance(1s);
  EXPECT_TRUE(vm()["vault"]["entries"][0]["password"].is_null());

  // Export: refused without the user, then a private file.
  send({{"cmd", "vaultExport"}, {"winpass", "wrong"}});
  EXPECT_EQ(app().passwords.vault_error, "Экспорт отменён: Неверный пароль учётной записи.");
  EXPECT_TRUE(dialogs->save_requests.empty());
  const fs::path target = temp / "out.csv";
  dialogs->answers.push_back(target);
  send({{"cmd", "vaultExport"}, {"winpass", "right"}});
  EXPECT_EQ(testing::read_file(target), "name,url,username,password,note\nhttps://a.test,https://a.test,ann,s3cret-one,\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(app().status, "Экспортировано 1 записей в " + target.string() +
                              ". Файл не защищён — удали его после переноса.");

  // A first master password needs the same confirmation.
  send({{"cmd", "vaultSetMaster"}, {"password", "new master"}, {"repeat", "new master"}, {"winpass", "wrong"}});
  EXPECT_EQ(app().passwords.vault_error, "Неверный пароль учётной записи.");
  EXPECT_FALSE(fs::exists(dir() / "passwords.master"));
  send({{"cmd", "vaultSetMaster"}, {"password", "new master"}, {"repeat", "new master"}, {"winpass", "right"}});
  EXPECT_EQ(app().status, "Основной пароль включён.");
  EXPECT_TRUE(fs::exists(dir() / "passwords.master"));
  EXPECT_FALSE(fs::exists(dir() / "passwords.key"));

  // From now on the master password guards reveal, and opening.
  send({{"cmd", "vaultReveal"}, {"id", id}, {"password", "not it"}});
  EXPECT_EQ(app().passwords.vault_error, "Неверный основной пароль.");
  send({{"cmd", "vaultLock"}});
  send({{"cmd", "vaultUnlock"}, {"password", ""}});
  EXPECT_EQ(app().status, "Введи основной пароль.");
  send({{"cmd", "vaultUnlock"}, {"password", "new master"}});
  EXPECT_EQ(app().status, "Хранилище открыто.");
  send({{"cmd", "vaultChangeMaster"}, {"old", "wrong one"}, {"new", "second pw"}, {"repeat", "second pw"}});
  EXPECT_EQ(app().status, "Неверный основной пароль.");
  send({{"cmd", "vaultRemoveMaster"}, {"current", "new master"}});
  EXPECT_TRUE(fs::exists(dir() / "passwords.key"));
  EXPECT_FALSE(fs::exists(dir() / "passwords.master"));
}

// A clipboard in memory that can be emptied.
class MemoryClipboard final : public platform::system::ErasableClipboard {
 public:
  std::optional<std::string> read_text() override { return text && !text->empty() ? text : std::nullopt; }
  bool write_text(const std::string& value) override {
    text = value;
    return !value.empty();
  }
  bool clear() override {
    text.reset();
    return true;
  }
  std::optional<std::string> text{};
};

// A password copied from the panel leaves the clipboard after 30 seconds,
// but only while the clipboard still holds it; only a shown password counts.
TEST_F(VaultCommands, ACopiedPasswordLeavesTheClipboardOnlyIfItIsStillThere) {
  auto board = std::make_unique<MemoryClipboard>();
  auto* clipboard = board.get();
  app().system.clipboard = std::move(board);
  create_with({{"a.test", "ann", "s3cret-one"}, {"b.test", "bob", "s3cret-two"}});
  const auto ann = app().passwords.vault->entries.at(0).id;
  const auto bob = app().passwords.vault->entries.at(1).id;
  confirm->password = "right";
  const auto pass = [&](std::chrono::seconds by) {
    clock.advance(by);
    app().status.clear();
    housekeeping_pass(app());
  };

  struct Case {
    const char* name;
    std::optional<std::string> meanwhile;  // what was copied since, if anything
    std::optional<std::string> left;       // what the clipboard holds afterwards
  };
  const Case cases[] = {
      {"still there", std::nullopt, std::nullopt},
      {"the user copied something else", "other text", "other text"},
      {"another program emptied it", "", ""},
  };
  for (const Case& c : cases) {
    send({{"cmd", "vaultReveal"}, {"id", ann}, {"winpass", "right"}});
    ASSERT_TRUE(clipboard->write_text("s3cret-one"));  // what the page's copy did
    send({{"cmd", "vaultCopied"}, {"id", ann}});
    if (c.meanwhile) clipboard->text = *c.meanwhile;
    pass(29s);
    EXPECT_EQ(clipboard->text.value_or(""), c.meanwhile.value_or("s3cret-one")) << c.name;
    pass(1s);
    EXPECT_EQ(clipboard->text, c.left) << c.name;
    EXPECT_EQ(app().status, c.meanwhile ? "" : "Скопированный пароль убран из буфера обмена.") << c.name;
    // Taken back once: a later copy of the same text by the user stays.
    ASSERT_TRUE(clipboard->write_text("s3cret-one"));
    pass(60s);
    EXPECT_EQ(clipboard->text, "s3cret-one") << c.name;
  }

  // A password no longer shown (or another entry's) is not one the vault
  // can take back; the user is told.
  send({{"cmd", "vaultHide"}});
  send({{"cmd", "vaultCopied"}, {"id", ann}});
  EXPECT_TRUE(app().status.starts_with("Пароль скопирован, но сам из буфера обмена не исчезнет")) << app().status;
  send({{"cmd", "vaultReveal"}, {"id", bob}, {"winpass", "right"}});
  send({{"cmd", "vaultCopied"}, {"id", ann}});
  pass(31s);
  EXPECT_EQ(clipboard->text, "s3cret-one");

  // Locking the vault does not leave a copied password behind.
  send({{"cmd", "vaultReveal"}, {"id", bob}, {"winpass", "right"}});
  ASSERT_TRUE(clipboard->write_text("s3cret-two"));
  send({{"cmd", "vaultCopied"}, {"id", bob}});
  send({{"cmd", "vaultLock"}});
  pass(30s);
  EXPECT_FALSE(clipboard->text.has_value());
}

TEST_F(VaultCommands, DeleteUndoAndAFailedRewrite) {
  create_with({{"a.test", "ann", "p1"}, {"b.test", "bob", "p2"}, {"c.test", "cat", "p3"}, {"d.test", "dan", "p4"}});
  const auto& entries = app().passwords.vault->entries;
  const auto a = entries[0].id, b = entries[1].id, c = entries[2].id, d = entries[3].id;
  send({{"cmd", "vaultDeleteMany"}, {"ids", json::array({a, std::to_string(b), -1, c})}});
  EXPECT_EQ(app().status, "Удалено 2 записей. Можно отменить.");
  send({{"cmd", "vaultDelete"}, {"id", std::to_string(d)}});  // a string id: nothing at all
  EXPECT_EQ(app().passwords.vault->entries.size(), 2u);
  send({{"cmd", "vaultDelete"}, {"id", d}});
  EXPECT_EQ(app().status, "Пароль удалён. Можно отменить.");
  send({{"cmd", "vaultUndo"}});
  EXPECT_EQ(app().status, "Удаление отменено.");
  EXPECT_EQ(vm()["vaultUndo"], false);
  ASSERT_EQ(app().passwords.vault->entries.size(), 2u);
  EXPECT_EQ(app().passwords.vault->entries[1].id, d);

  // The database cannot be written: the list keeps what the file keeps, and
  // nothing is offered for undo.
  fs::remove(dir() / "passwords.db");
  fs::create_directories(dir() / "passwords.db");
  fs::remove(dir() / "passwords.db.bak");
  send({{"cmd", "vaultDelete"}, {"id", b}});
  EXPECT_FALSE(app().passwords.vault_error.empty());
  EXPECT_EQ(app().passwords.vault->entries.size(), 2u);
  EXPECT_EQ(vm()["vaultUndo"], false);
  fs::remove_all(dir() / "passwords.db");
}

TEST_F(VaultCommands, ImportBothWaysAndTheNeverList) {
  create_with({{"a.test", "ann", "old"}});
  const fs::path csv = temp / "in.csv";
  testing::write_file(csv, "url,username,password,name\nhttps://a.test,ann,old,\nhttps://a.test,ann,new," +
                               std::string(120, 'n') + "\nftp://files.test,x,y,\n");
  dialogs->answers.push_back(csv);
  send({{"cmd", "vaultImport"}});
  EXPECT_EQ(app().status, "Импортировано 1, пропущено 2.");
  ASSERT_EQ(app().passwords.vault->entries.size(), 2u);
  EXPECT_EQ(app().passwords.vault->entries[1].title, std::string(80, 'n')) << "titles are capped in both imports";

  // The import panel updates the saved site and username instead.
  dialogs->answers.push_back(csv);
  send({{"cmd", "importPasswords"}});
  EXPECT_EQ(app().status, "Пароли: +0, обновлено 2, пропущено 1. Удали CSV-файл.");
  EXPECT_EQ(app().passwords.vault->entries.size(), 2u);
  EXPECT_EQ(app().passwords.vault->entries[0].password, "new");
  EXPECT_EQ(app().passwords.vault->entries[0].title, std::string(80, 'n'));

  dialogs->answers.push_back(std::nullopt);
  send({{"cmd", "vaultImport"}});
  EXPECT_EQ(app().status, "Импорт отменён.");

  send({{"cmd", "vaultNeverAdd"}, {"origin", "Shop.test"}});
  EXPECT_EQ(vm()["vaultNever"], json::array({"https://shop.test"}));
  send({{"cmd", "vaultNeverRemove"}, {"origin", "https://SHOP.test"}});
  EXPECT_EQ(vm()["vaultNever"], json::array({"https://shop.test"}));
  EXPECT_EQ(app().passwords.vault_error, "");
  send({{"cmd", "vaultNeverRemove"}, {"origin", "https://shop.test"}});
  EXPECT_EQ(vm()["vaultNever"], json::array());

  send({{"cmd", "vaultReset"}});
  EXPECT_EQ(app().status, "Хранилище паролей удалено с этого ПК.");
  EXPECT_FALSE(vm()["vaultExists"]);
  EXPECT_FALSE(fs::exists(dir() / "passwords.db"));
}

// The logins reach the page when they change, not with every push: tens
// of thousands of them made each push cost seconds.
TEST_F(VaultCommands, APushCarriesTheLoginsOnlyWhenWhatTheyShowChanged) {
  const auto pushed_vault = [&] { return app().ui.last_view_model.find("\"vault\":") != std::string::npos; };
  create_with({{"a.test", "ann", "abcdefgh"}});
  ASSERT_TRUE(pushed_vault());
  chrome::sync_chrome_ui(app());
  EXPECT_FALSE(pushed_vault());
  EXPECT_TRUE(app().ui.last_view_model.find("\"vaultOpen\":true") != std::string::npos);

  send({{"cmd", "vaultSave"}, {"id", 0}, {"origin", "b.test"}, {"username", "bob"}, {"password", "abcdefgh"}});
  EXPECT_TRUE(pushed_vault()) << "a new login";
  chrome::sync_chrome_ui(app());
  EXPECT_FALSE(pushed_vault());
  open_tab("https://b.test/login");  // its own push, which closed the panel
  EXPECT_TRUE(app().ui.last_view_model.find("\"vault\":null") != std::string::npos) << "the page drops the list";
  send({{"cmd", "panel"}, {"name", "passwords"}});
  EXPECT_TRUE(pushed_vault()) << "the active site's count";

  // A revealed password shows in it, and leaves it when its time is up.
  confirm->password = "right";
  const auto id = app().passwords.vault->entries.at(0).id;
  send({{"cmd", "vaultReveal"}, {"id", id}, {"winpass", "right"}});
  ASSERT_TRUE(app().passwords.revealed_password.has_value()) << app().passwords.vault_error;
  EXPECT_TRUE(pushed_vault());
  clock.advance(31s);
  chrome::sync_chrome_ui(app());
  EXPECT_TRUE(pushed_vault());

  send({{"cmd", "vaultLock"}});
  EXPECT_TRUE(app().ui.last_view_model.find("\"vault\":null") != std::string::npos);

  // With the password panels closed the page holds no logins, and a change
  // to them carries none; opening the panel brings them.
  send({{"cmd", "vaultUnlock"}, {"password", ""}});
  ASSERT_TRUE(pushed_vault());
  send({{"cmd", "closePanel"}});
  EXPECT_TRUE(app().ui.last_view_model.find("\"vault\":null") != std::string::npos);
  send({{"cmd", "vaultSave"}, {"id", 0}, {"origin", "c.test"}, {"username", "cat"}, {"password", "abcdefgh"}});
  ASSERT_EQ(app().status, "Пароль для https://c.test сохранён.");
  EXPECT_FALSE(pushed_vault());
  send({{"cmd", "panel"}, {"name", "passwords"}});
  ASSERT_TRUE(pushed_vault());
  EXPECT_NE(app().ui.last_view_model.find("c.test"), std::string::npos);
}

// A password export of `rows` logins on sites of its own, one per row.
fs::path many_logins_csv(const fs::path& folder, const std::string& name, int rows) {
  std::string text = "url,username,password\n";
  for (int i = 0; i < rows; ++i) text += "https://" + name + std::to_string(i) + ".test,user,pass-" + std::to_string(i) + "\n";
  testing::write_file(folder / (name + ".csv"), text);
  return folder / (name + ".csv");
}

// A large import's save runs on a worker: the step that merged the rows is
// back at once while the import still runs. A login saved, the vault locked
// and opened again or the vault deleted meanwhile all wait for that write,
// so the later state is what the disk keeps.
// A change to one login writes its row alone: the others stay as the disk
// holds them. A fill's last use reaches its row at once, and the change
// after a failed save writes the whole list, so what the failed one held is
// not lost.
TEST_F(VaultCommands, AChangeToOneLoginWritesOnlyItsRow) {
  create_with({{"a.test", "ann", "p1"}, {"b.test", "bob", "p2"}, {"c.test", "cat", "p3"}});
  const auto& entries = app().passwords.vault->entries;
  const auto a = entries[0].id, b = entries[1].id, c = entries[2].id;
  const auto on_disk = [&] { return vault::load_vault_entries(dir(), app().passwords.vault->key).value(); };
  {
    auto db = vault::open_passwords_db(dir() / "passwords.db").value();
    ASSERT_TRUE(db.execute("UPDATE entries SET title = 'на диске' WHERE id = ?1", c));
  }
  open_tab("https://a.test/login");
  send({{"cmd", "vaultFill"}, {"id", a}});
  ASSERT_EQ(app().status, "Пароль для https://a.test подставлен.");
  EXPECT_NE(on_disk().at(0).last_used, 0u);
  send({{"cmd", "vaultDelete"}, {"id", b}});
  ASSERT_EQ(app().status, "Пароль удалён. Можно отменить.");
  auto disk = on_disk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1].title, "на диске");
  EXPECT_NE(disk[0].last_used, 0u);
  EXPECT_EQ(disk[0], entries[0]);

  // Put back where it was, by id, in the list and on the disk.
  send({{"cmd", "vaultUndo"}});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].id, b);
  EXPECT_EQ(on_disk().at(1), entries[1]);

  const auto set_aside = [&](bool back) {
    for (const char* name : {"passwords.db", "passwords.db.bak"}) {
      const fs::path file = dir() / name, aside = dir() / (std::string(name) + ".aside");
      if (back) {
        fs::remove_all(file);
        fs::rename(aside, file);
      } else {
        fs::rename(file, aside);
      }
    }
    if (!back) fs::create_directories(dir() / "passwords.db");
  };
  set_aside(false);
  send({{"cmd", "vaultSave"}, {"id", 0}, {"origin", "x.test"}, {"username", "xi"}, {"password", "p4"}});
  EXPECT_FALSE(app().passwords.vault_error.empty());
  set_aside(true);
  send({{"cmd", "vaultSave"}, {"id", a}, {"origin", "a.test"}, {"title", "A"}, {"password", ""}});
  ASSERT_EQ(app().status, "Пароль для https://a.test сохранён.") << app().passwords.vault_error;
  EXPECT_EQ(on_disk(), entries);
  EXPECT_EQ(entries.size(), 4u);
}

TEST_F(VaultCommands, ALargeImportIsSavedOnAWorkerAndWhatLandsMeanwhileComesAfterIt) {
  constexpr int kRows = 4000;
  create_with({{"a.test", "ann", "old"}});
  const auto parsed_and_merged = [&](const fs::path& csv) {
    dialogs->answers.push_back(csv);
    commands::handle_chrome_command(app(), json{{"cmd", "importPasswords"}}.dump());
    std::vector<AppEvent> events;
    for (int i = 0; i < 60'000 && events.empty(); ++i) {
      events = posted();
      if (events.empty()) std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(events.size(), 1u) << "the file's thread reports once";
    handle_app_event(app(), std::move(events[0]));
  };
  const auto on_disk = [&] { return vault::load_vault_entries(dir(), app().passwords.vault->key).value().size(); };

  parsed_and_merged(many_logins_csv(temp.path(), "first", kRows));
  EXPECT_TRUE(app().imports.running.has_value()) << "the save ran inside the step";
  EXPECT_EQ(app().passwords.vault->entries.size(), kRows + 1u);
  send({{"cmd", "vaultSave"}, {"id", 0}, {"origin", "late.test"}, {"username", "bob"}, {"password", "later"}});
  EXPECT_EQ(app().status, "Пароли: +" + std::to_string(kRows) + ", обновлено 0, пропущено 0. Удали CSV-файл.");
  EXPECT_EQ(on_disk(), kRows + 2u);

  // Locked and opened again while the next import's rows are written: the
  // opening reads them.
  parsed_and_merged(many_logins_csv(temp.path(), "second", kRows));
  commands::handle_chrome_command(app(), json{{"cmd", "vaultLock"}}.dump());
  commands::handle_chrome_command(app(), json{{"cmd", "vaultUnlock"}, {"password", ""}}.dump());
  ASSERT_TRUE(app().passwords.vault.has_value()) << app().passwords.vault_error;
  EXPECT_EQ(app().passwords.vault->entries.size(), 2 * kRows + 2u);
  finish_import();
  EXPECT_EQ(on_disk(), 2 * kRows + 2u);

  // Deleted while the third is written: nothing brings the database back.
  parsed_and_merged(many_logins_csv(temp.path(), "third", kRows));
  commands::handle_chrome_command(app(), json{{"cmd", "vaultReset"}}.dump());
  finish_import();
  EXPECT_EQ(app().status, "Хранилище паролей удалено с этого ПК.");
  EXPECT_FALSE(fs::exists(dir() / "passwords.db"));
}

// The file is read and matched on the import's thread; what the user
// changes meanwhile stays: a login saved, edited or deleted then is neither
// lost nor doubled nor brought back, new logins take ids of their own, and
// the disk ends up holding what the list holds.
TEST_F(VaultCommands, LoginsChangedWhileAFileIsMatchedStayChanged) {
  constexpr int kRows = 3000;
  create_with({{"a.test", "ann", "pass-a"}, {"b.test", "bob", "pass-b"}});
  const auto a = app().passwords.vault->entries.at(0).id, b = app().passwords.vault->entries.at(1).id;
  std::string text = "url,username,password\nhttps://c.test,cy,file-c\n";
  for (int i = 0; i < kRows; ++i) text += "https://s" + std::to_string(i) + ".test,user,pass-" + std::to_string(i) + "\n";
  testing::write_file(temp / "while.csv", text);
  dialogs->answers.push_back(temp / "while.csv");
  commands::handle_chrome_command(app(), json{{"cmd", "vaultImport"}}.dump());
  ASSERT_TRUE(app().imports.running.has_value());

  const auto now = [&](const json& message) { commands::handle_chrome_command(app(), message.dump()); };
  now({{"cmd", "vaultSave"}, {"id", 0}, {"origin", "c.test"}, {"username", "cy"}, {"password", "file-c"}});
  ASSERT_EQ(app().status, "Пароль для https://c.test сохранён.");
  now({{"cmd", "vaultSave"}, {"id", b}, {"origin", "b.test"}, {"username", "bob"}, {"password", "changed-b"}});
  now({{"cmd", "vaultDelete"}, {"id", a}});
  ASSERT_EQ(app().status, "Пароль удалён. Можно отменить.");
  finish_import();

  EXPECT_EQ(app().status, "Импортировано " + std::to_string(kRows) + ", пропущено 1.");
  const auto& entries = app().passwords.vault->entries;
  ASSERT_EQ(entries.size(), kRows + 2u);
  EXPECT_EQ(std::ranges::count(entries, std::string("https://c.test"), &vault::VaultEntry::origin), 1);
  EXPECT_EQ(std::ranges::count(entries, std::string("https://a.test"), &vault::VaultEntry::origin), 0);
  EXPECT_EQ(entries.at(0).id, b);
  EXPECT_EQ(entries.at(0).password, "changed-b");
  EXPECT_TRUE(std::ranges::adjacent_find(entries, std::ranges::greater_equal{}, &vault::VaultEntry::id) == entries.end())
      << "every id once, in order";
  EXPECT_EQ(app().passwords.site_counts["https://s0.test"], 1u);
  EXPECT_EQ(app().passwords.site_counts["https://b.test"], 1u);
  EXPECT_EQ(vault::load_vault_entries(dir(), app().passwords.vault->key).value(), entries);
}

std::string sha1_prefix(std::string_view text) {
  std::string out;
  for (const auto b : base::sha1(text)) {
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 15];
  }
  return out;
}

TEST_F(VaultCommands, BreachCheckMarksEntriesAndNeverHidesAShortRun) {
  create_with({{"a.test", "ann", "leaked-one"}, {"b.test", "bob", "fine-two"}});
  httplib::Server server;
  std::mutex mutex;
  std::vector<std::string> paths;
  const std::string leaked = sha1_prefix("leaked-one");
  std::atomic<bool> fail_second = false;
  server.Get(R"(/range/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    paths.push_back(req.path);
    if (req.matches[1] == leaked.substr(0, 5)) {
      res.set_content(leaked.substr(5) + ":42\n", "text/plain");
    } else if (fail_second) {
      res.status = 500;
    } else {
      res.set_content("", "text/plain");
    }
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  auto thread = testing::serve_in_background(server);
  app().passwords.breach_service = "http://127.0.0.1:" + std::to_string(port);

  send({{"cmd", "vaultBreachCheck"}});
  EXPECT_EQ(app().passwords.breach_error, "Проверка утечек выключена. Включи её в настройках → Пароли.");
  app().store.settings.password_breach_check = true;

  const auto run_check = [&] {
    (void)posted();
    send({{"cmd", "vaultBreachCheck"}});
    EXPECT_TRUE(app().passwords.breach_busy);
    send({{"cmd", "vaultBreachCheck"}});  // a second press while it runs starts nothing
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app().passwords.breach_busy && std::chrono::steady_clock::now() < deadline) {
      for (auto& e : posted()) handle_app_event(app(), std::move(e));
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(app().passwords.breach_busy);
  };
  run_check();
  EXPECT_EQ(app().status, "Проверка утечек: найдено 1 паролей в известных утечках.");
  EXPECT_EQ(vm()["vault"]["entries"][0]["breached"], 42);
  EXPECT_EQ(vm()["vault"]["entries"][1]["breached"], 0);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(paths.size(), 2u);  // one request per password, only the prefix
    EXPECT_EQ(paths[0], "/range/" + leaked.substr(0, 5));
    EXPECT_EQ(paths[1], "/range/" + sha1_prefix("fine-two").substr(0, 5));
  }

  fail_second = true;
  run_check();
  EXPECT_EQ(app().passwords.breach_error,
            "Проверено 1 из 2 паролей: 127.0.0.1:" + std::to_string(port) +
                " ответил не на все запросы. Проверь сеть.");
  EXPECT_EQ(vm()["vault"]["entries"][0]["breached"], 42);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace lumra::app::test
