// The profile commands over a host whose data directory is a real folder.
#include "app/profiles/profile_commands.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "storage/profiles_update.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::profiles {
namespace {

namespace fs = std::filesystem;

// A host that runs no second process. Tests set running, guest, executable, start_error and
// others_running to choose the situation, then read status, started and rows to see what a command
// did. The profile folders and profiles.json are real files under dir, which is removed with the
// host.
class RecordingHost : public ProfilesHost {
 public:
  fs::path data_dir() override { return dir.path(); }
  std::string running_id() override { return running; }
  bool is_guest() override { return guest; }
  storage::Store& store() override { return store_; }
  void save_store() override { steps.push_back("save"); }
  PanelRows& panel() override { return rows; }
  void set_status(std::string text) override { status = std::move(text); }
  void push() override { steps.push_back("push"); }
  bool is_running(const std::string& id) override { return others_running.contains(id); }
  // There are three answers: nullopt when there is no executable to start, an error when the start
  // failed, and an empty success. The arguments are recorded before the error is returned, so a
  // failed start also counts in started.
  std::optional<std::expected<void, std::string>> start_self(const std::vector<std::string>& args) override {
    if (!executable) return std::nullopt;
    started.push_back(args);
    if (start_error) return std::expected<void, std::string>(std::unexpect, *start_error);
    return std::expected<void, std::string>{};
  }

  std::string meta_text() const { return testing::read_file(dir / "profiles.json"); }

  testing::TempDir dir;
  std::string running = "default";
  bool guest = false;
  bool executable = true;
  std::optional<std::string> start_error;
  std::set<std::string> others_running;
  PanelRows rows;
  // Being optional, it lets a test tell a command that said nothing from one that set a text.
  // Tests reset it before such a check.
  std::optional<std::string> status;
  std::vector<std::string> steps;
  std::vector<std::vector<std::string>> started;

 private:
  storage::Store store_ = storage::default_store();
};

TEST(ProfileCommands, AddCreatesTheFolderNamesItAndOpensItsWindow) {
  RecordingHost host;
  // The name is trimmed, and the folder id is made from it in lower case with an underscore for
  // the space: "Work Stuff" becomes work_stuff. The name itself keeps its capitals in
  // profiles.json.
  add_profile(host, "  Work Stuff  ", "red");
  EXPECT_EQ(host.status, "Профиль «Work Stuff» создан и открыт в новом окне.");
  EXPECT_TRUE(fs::is_directory(host.dir / "profiles" / "work_stuff"));
  EXPECT_EQ(host.started, (std::vector<std::vector<std::string>>{{"--profile", "work_stuff"}}));
  auto meta = storage::read_profiles_meta_strict(host.dir.path());
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->names.at("work_stuff"), "Work Stuff");
  EXPECT_EQ(meta->colors.at("work_stuff"), storage::profile_color("work_stuff"));  // "red" is no colour
  // The list was refreshed by the command itself: the default profile comes first, then the new
  // one.
  ASSERT_EQ(host.rows.list.size(), 2u);
  EXPECT_EQ(host.rows.list[1].name, "Work Stuff");

  // The same name again gets the next free id and its chosen colour.
  host.executable = false;
  add_profile(host, "Work Stuff", "#ABCDEF");
  EXPECT_EQ(host.status, "Профиль «Work Stuff» создан. Откройте его в меню профиля.");
  EXPECT_EQ(storage::read_profiles_meta_strict(host.dir.path())->colors.at("work_stuff_2"), "#ABCDEF");

  // Blank names do nothing; 50 characters keep 40.
  host.status.reset();
  add_profile(host, "   ", std::nullopt);
  EXPECT_FALSE(host.status);
  add_profile(host, std::string(50, 'z'), std::nullopt);
  // The id and the name have separate limits: 50 letters give an id of 32 and a name of 40.
  EXPECT_EQ(storage::read_profiles_meta_strict(host.dir.path())->names.at(std::string(32, 'z')), std::string(40, 'z'));
}

TEST(ProfileCommands, OpenEditDeleteAndGuest) {
  RecordingHost host;
  add_profile(host, "Home", std::nullopt);
  // Adding a profile also starts its window. Forgetting that start lets the count below cover only
  // open_profile.
  host.started.clear();

  open_profile(host, "default");
  EXPECT_EQ(host.status, "Этот профиль уже открыт в текущем окне.");
  open_profile(host, "home");
  EXPECT_EQ(host.status, "Профиль «Home» открыт.");
  host.start_error = "no such file";
  open_profile(host, "home");
  EXPECT_EQ(host.status, "Не удалось открыть профиль: no such file");
  host.start_error.reset();
  open_profile(host, "bad id!");
  // The two starts are the successful and the failed one for home. The running profile and the
  // malformed id never reached start_self.
  EXPECT_EQ(host.started.size(), 2u);

  edit_profile(host, "home", " Дом ", "#00ff00");
  EXPECT_EQ(host.status, "Профиль «Дом» обновлён.");
  // An edit has to reach the store's colours and the panel rows as well as the names file, since
  // each is read separately.
  EXPECT_EQ(host.store().profile_colors.at("home"), "#00ff00");
  EXPECT_EQ(host.rows.list[1].color, "#00ff00");

  // Running elsewhere: refused, nothing removed.
  host.others_running = {"home"};
  EXPECT_TRUE(profile_in_use_states(host));
  EXPECT_EQ(host.rows.running, (std::set<std::string>{"home"}));
  delete_profile(host, "home");
  EXPECT_EQ(host.status, "Профиль «Дом» открыт в другом окне. Закройте его и повторите.");
  EXPECT_TRUE(fs::exists(host.dir / "profiles" / "home"));
  host.others_running.clear();
  // A deletion takes three things together: the folder, the colour in the store and the name in
  // profiles.json. A leftover in any of them would keep a trace of a profile that is gone.
  delete_profile(host, "home");
  EXPECT_EQ(host.status, "Профиль «Дом» удалён.");
  EXPECT_FALSE(fs::exists(host.dir / "profiles" / "home"));
  EXPECT_FALSE(host.store().profile_colors.contains("home"));
  EXPECT_FALSE(storage::read_profiles_meta_strict(host.dir.path())->names.contains("home"));

  // default, guest and the running profile are never deleted, silently.
  host.status.reset();
  for (const char* id : {"default", "guest"}) delete_profile(host, id);
  EXPECT_FALSE(host.status);

  open_guest(host);
  EXPECT_EQ(host.status, "Гостевой режим открыт в новом окне. Данные удалятся после его закрытия.");
  EXPECT_EQ(host.started.back(), (std::vector<std::string>{"--guest"}));

  host.guest = true;
  // In guest mode these commands stop with one common text, even for an unknown id such as "x".
  // The status is cleared before each run so that the text of the previous command cannot satisfy
  // the check.
  for (const auto& run : std::vector<std::function<void()>>{
           [&] { add_profile(host, "x", std::nullopt); }, [&] { edit_profile(host, "default", "x", std::nullopt); },
           [&] { delete_profile(host, "x"); }}) {
    host.status.reset();
    run();
    EXPECT_EQ(host.status, "В гостевом режиме профили недоступны.");
  }
  open_guest(host);
  EXPECT_EQ(host.status, "Гостевой режим уже открыт в этом окне.");
  // A guest sees a list with just the guest entry, so the default profile's row is absent too.
  profiles_panel_list(host);
  ASSERT_EQ(host.rows.list.size(), 1u);
  EXPECT_EQ(host.rows.list[0].id, "guest");
  EXPECT_TRUE(host.rows.running.empty());
}

TEST(ProfileCommands, ADamagedNamesFileIsNeverWrittenOver) {
  // Two of these texts are well-formed enough for a lenient parser: many take the last of two
  // equal members. The strict reader has to refuse them as well, because writing back a partial
  // reading would lose names.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"not json", "{ names: oops"},
      {"wrong type", R"({"names": ["a"], "colors": {}})"},
      {"duplicate member", R"({"names": {}, "names": {}})"},
      {"truncated", R"({"names": {"home": "Дом")"},
  };
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    // Each text gets a new host and folder, while the three commands below share them. None of
    // them may repair or change the file for the next one.
    RecordingHost host;
    fs::create_directories(host.dir / "profiles" / "home");
    testing::write_file(host.dir / "profiles.json", text);
    const std::vector<std::function<void()>> commands = {
        [&] { add_profile(host, "New", std::nullopt); },
        [&] { edit_profile(host, "home", "Дом", "#112233"); },
        [&] { delete_profile(host, "home"); },
    };
    for (const auto& run : commands) {
      host.status.reset();
      run();
      ASSERT_TRUE(host.status);
      EXPECT_TRUE(host.status->starts_with("Не удалось сохранить список профилей: ")) << *host.status;
      // The file must stay the same byte for byte, so that the user's names can still be recovered
      // by hand.
      EXPECT_EQ(host.meta_text(), text);
    }
    // A refused command leaves nothing half done: no window opened, no folder created for the new
    // profile, the home folder still there, and no colour stored.
    EXPECT_TRUE(host.started.empty());
    EXPECT_FALSE(fs::exists(host.dir / "profiles" / "new"));
    EXPECT_TRUE(fs::exists(host.dir / "profiles" / "home"));
    EXPECT_TRUE(host.store().profile_colors.empty());
  }
}

TEST(ProfilesMetaUpdate, ConcurrentWritersFromSeveralProcessesLoseNoName) {
  testing::TempDir dir;
  constexpr int kProcesses = 4;
  constexpr int kEach = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        const std::string id = "p" + std::to_string(p) + "_" + std::to_string(i);
        // The update stands before "&& ok" so that it runs even after an earlier failure; the
        // other order would skip the remaining names.
        ok = storage::update_profiles_meta(dir.path(), [&](storage::ProfilesMeta& m) { m.names[id] = id; }).has_value() && ok;
      }
      // The child leaves through _exit, which runs no destructors. A normal return would carry on
      // with the test inside the child and delete the directory that the other processes are
      // writing to.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // All children must have ended before the file is read, or names still being written would
    // look lost.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto meta = storage::read_profiles_meta_strict(dir.path());
  ASSERT_TRUE(meta) << meta.error();
  // The ids run from p0_0 to p3_14, all different, so 4 * 15 = 60 names must remain. A writer that
  // read the file before another's change and wrote after it would drop a name and lower the
  // count.
  EXPECT_EQ(meta->names.size(), static_cast<std::size_t>(kProcesses * kEach));
}

}  // namespace
}  // namespace lumra::app::profiles
