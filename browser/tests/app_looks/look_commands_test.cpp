// The look commands over a host that saves the store into a real folder and
// answers the file dialogs with real files.
#include "app/looks/look_commands.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "settings/looks.hpp"
#include "storage/store.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::looks {
namespace {

namespace fs = std::filesystem;
using settings::ThemeProfile;

// Runs the look commands and theme file import and export against a host that keeps its store in
// memory, saves into a temporary folder and answers file dialogs from a queue. The callbacks for
// saving, pushing, recolouring and laying out each append a word to `steps`, so a test can check
// the order of effects as well as the resulting store. A test fills the themes and queued answers
// first, calls a command, then compares the live store, the copy read back from disk and the last
// status text.
class RecordingHost : public LooksHost {
 public:
  storage::Store& store() override { return store_; }
  void set_status(std::string text) override { status = std::move(text); }
  void save() override {
    // The step is noted before the write and the write's result is dropped, so `steps` shows only
    // that a save was asked for; `saved()` shows whether a file arrived.
    steps.push_back("save");
    (void)storage::save_store_file(store_, dir.path(), "default", storage::HistoryPlace::store_file);
  }
  void push() override { steps.push_back("push"); }
  void window_colours() override { steps.push_back("colours"); }
  void relayout() override { steps.push_back("relayout"); }
  std::optional<fs::path> open_file(const platform::system::OpenFileRequest& request) override {
    open_titles.push_back(request.title);
    return next_answer();
  }
  std::optional<fs::path> save_file(const platform::system::SaveFileRequest& request) override {
    save_names.push_back(request.default_name);
    return next_answer();
  }
  std::int64_t unix_seconds() override { return now; }

  // The store as a restart would read it; none when nothing was saved.
  std::optional<storage::Store> saved() const { return storage::read_store_file(dir.path() / "store.json"); }

  std::vector<std::string> steps;
  // Unset means no message was ever shown, which differs from an empty text; a later message
  // overwrites an earlier one.
  std::optional<std::string> status;
  // Open and save dialogs draw from this one queue, so answers must be queued in the order the
  // dialogs appear.
  std::deque<std::optional<fs::path>> answers;
  std::vector<std::string> open_titles, save_names;
  // Held still so that names built from the time are predictable: the last four digits give
  // "Импорт 1234", and two imports without a change here collide on purpose.
  std::int64_t now = 1'700'001'234;
  testing::TempDir dir;

 private:
  std::optional<fs::path> next_answer() {
    // An empty queue acts as a cancelled dialog, so a test cancels simply by queuing nothing.
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  storage::Store store_ = storage::default_store();
};

// Only the name and accent differ from the default profile, so the accent found in the settings
// afterwards tells which look was applied.
ThemeProfile look_named(std::string name, std::string accent = "#112233") {
  ThemeProfile t = settings::default_theme_profile();
  t.name = std::move(name);
  t.accent = std::move(accent);
  return t;
}

struct CommandCase {
  const char* what;
  std::function<void(RecordingHost&)> run;
  std::optional<std::string> status;  // none: nothing shown, nothing pushed
  // Compared with the names in memory, in order, even for rows where nothing is written to disk.
  std::vector<std::string> saved_names;
  std::string accent;  // of the settings afterwards
  bool saved;
};

// Every row starts from the looks "Work" and "home" and the default settings, whose accent is
// "#4fd1ff". Names match without regard to case: saving "HOME" replaces "home" in its own slot,
// giving {"Work", "HOME"} rather than a third entry.
TEST(LookCommands, EachCommandChangesTheStoreAndSaysSo) {
  const std::vector<CommandCase> cases = {
      {"preset", [](RecordingHost& h) { apply_look_preset(h, "glass"); },
       "Пресет «Glass» применён. Сохрани как профиль, если хочешь оставить его в списке.", {"Work", "home"},
       "#9ad8ff", true},
      {"unknown preset", [](RecordingHost& h) { apply_look_preset(h, "Glass"); }, "Неизвестный пресет оформления.",
       {"Work", "home"}, "#4fd1ff", false},
      {"save new", [](RecordingHost& h) { save_look_profile(h, "  Вечер  "); }, "Профиль «Вечер» сохранён.",
       {"Work", "home", "Вечер"}, "#4fd1ff", true},
      {"save over in place", [](RecordingHost& h) { save_look_profile(h, "HOME"); }, "Профиль «HOME» сохранён.",
       {"Work", "HOME"}, "#4fd1ff", true},
      {"save blank", [](RecordingHost& h) { save_look_profile(h, "   "); }, "Дай профилю название.", {"Work", "home"},
       "#4fd1ff", false},
      {"apply", [](RecordingHost& h) { apply_look_profile(h, "work"); }, "Профиль «Work» применён.", {"Work", "home"},
       "#112233", true},
      {"apply unknown", [](RecordingHost& h) { apply_look_profile(h, "nothing"); }, std::nullopt, {"Work", "home"},
       "#4fd1ff", false},
      {"delete", [](RecordingHost& h) { delete_look_profile(h, "WORK"); }, "Профиль оформления удалён.", {"home"},
       "#4fd1ff", true},
      {"delete unknown", [](RecordingHost& h) { delete_look_profile(h, "nothing"); }, "Профиль оформления удалён.",
       {"Work", "home"}, "#4fd1ff", true},
      {"rename", [](RecordingHost& h) { rename_look_profile(h, "work", " Офис "); }, "Профиль переименован: «Офис».",
       {"Офис", "home"}, "#4fd1ff", true},
      {"rename onto another", [](RecordingHost& h) { rename_look_profile(h, "work", "Home"); },
       "Профиль «Home» уже есть.", {"Work", "home"}, "#4fd1ff", false},
      {"rename unknown", [](RecordingHost& h) { rename_look_profile(h, "nothing", "x"); },
       "Профиль оформления не найден.", {"Work", "home"}, "#4fd1ff", false},
      {"reset", [](RecordingHost& h) { reset_appearance(h); }, "Оформление сброшено.", {"Work", "home"}, "#4fd1ff",
       true},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host per row brings its own folder; with a shared one, a file saved by an earlier row
    // would make a refused command look as if it had saved.
    RecordingHost host;
    host.store().themes = {look_named("Work"), look_named("home", "#445566")};
    c.run(host);
    EXPECT_EQ(host.status, c.status);
    std::vector<std::string> names;
    for (const auto& t : host.store().themes) names.push_back(t.name);
    EXPECT_EQ(names, c.saved_names);
    EXPECT_EQ(host.store().settings.accent, c.accent);
    // Stops here on a mismatch, because the lines below dereference the saved store.
    ASSERT_EQ(host.saved().has_value(), c.saved);
    if (c.saved) {
      EXPECT_EQ(host.saved()->themes, host.store().themes);
      EXPECT_EQ(host.saved()->settings.accent, c.accent);
    }
    if (c.status) {
      ASSERT_FALSE(host.steps.empty());
      // Refused commands push as well, since the user has to see why; the push comes last so that
      // it carries the final state.
      EXPECT_EQ(host.steps.back(), "push");
    } else {
      EXPECT_TRUE(host.steps.empty());
    }
  }
}

// The stored look holds values outside the normal form, and applying it has to correct them on the
// way into the settings: 40 becomes the upper limit 18, while "Dark" and "#ABCDEF" become lower
// case.
TEST(LookCommands, ApplyingALookSanitisesRecoloursAndLaysOut) {
  RecordingHost host;
  ThemeProfile odd = look_named("Odd", "#ABCDEF");
  odd.ui_radius = 40;
  odd.theme = "Dark";
  host.store().themes = {odd};
  // Set on the live settings rather than on the look, so its survival shows that applying a look
  // leaves the style alone.
  host.store().settings.ui_style = "apple";
  apply_look_profile(host, "odd");
  // A reference into the host's store, so the checks after the reset read the new values without
  // fetching them again.
  const auto& s = host.store().settings;
  EXPECT_EQ(s.accent, "#abcdef");
  EXPECT_EQ(s.ui_radius, 18u);
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.ui_style, "apple");
  // The whole sequence is compared, so a swapped, missing or extra step fails; there is one push
  // before the save and another after it.
  EXPECT_EQ(host.steps, (std::vector<std::string>{"colours", "relayout", "push", "save", "push"}));

  // Reset brings the bars back and keeps the style.
  host.store().settings.toolbar_hidden = true;
  reset_appearance(host);
  EXPECT_FALSE(s.toolbar_hidden);
  EXPECT_EQ(s.ui_style, "apple");
  // Both sides get the same name "x", so only the appearance values can make them differ from
  // fresh settings.
  EXPECT_EQ(settings::current_look_profile(s, "x"), settings::current_look_profile(settings::Settings{}, "x"));
}

TEST(ThemeFiles, ExportWritesTheGoldenTextAndImportBringsItBack) {
  RecordingHost host;
  apply_look_preset(host, "cyberpunk");
  host.store().themes = {look_named("Mine")};
  const fs::path file = host.dir / "out.json";
  host.answers = {file};
  export_theme(host);
  EXPECT_EQ(host.status, "Оформление сохранено: " + file.string());
  EXPECT_EQ(host.save_names, (std::vector<std::string>{"lumra-theme.json"}));
  // The expected text is built from the preset itself, with only the name replaced by the fixed
  // one that exports carry.
  ThemeProfile expected = settings::preset_profile(*settings::find_theme_preset("cyberpunk"));
  expected.name = "LUMRA theme";
  EXPECT_EQ(testing::read_file(file), settings::theme_file_text(expected));

  // Exporting again replaces the file.
  apply_look_preset(host, "amoled");
  // The first export consumed its answer, so the same path has to be queued again.
  host.answers = {file};
  export_theme(host);
  expected = settings::preset_profile(*settings::find_theme_preset("amoled"));
  expected.name = "LUMRA theme";
  EXPECT_EQ(testing::read_file(file), settings::theme_file_text(expected));

  // Back to cyberpunk's file: applied, listed under "Импорт N", saved.
  apply_look_preset(host, "light-minimal");
  testing::write_file(host.dir / "cyber.json", settings::theme_file_text(settings::preset_profile(
                                                   *settings::find_theme_preset("cyberpunk"))));
  // This file was written from the preset directly and carries the preset's own name, yet the
  // import is listed under a name made from the clock.
  host.answers = {host.dir / "cyber.json"};
  import_theme(host);
  EXPECT_EQ(host.status, "Оформление «Импорт 1234» применено.");
  EXPECT_EQ(host.store().settings.accent, "#00f0ff");
  ASSERT_EQ(host.store().themes.size(), 2u);
  EXPECT_EQ(host.store().themes.back().name, "Импорт 1234");
  ASSERT_TRUE(host.saved());
  EXPECT_EQ(host.saved()->themes, host.store().themes);

  // The same second again: both kept, the second numbered.
  host.answers = {host.dir / "cyber.json"};
  // The clock has not moved, so the plain name is taken and " (2)" is added instead of overwriting
  // the first import.
  import_theme(host);
  EXPECT_EQ(host.status, "Оформление «Импорт 1234 (2)» применено.");
  // "Mine" plus the two imports.
  EXPECT_EQ(host.saved()->themes.size(), 3u);

  // Cancelled dialogs change nothing.
  const auto before = host.store().themes;
  // Nothing is queued now, so both this dialog and the export's return no path.
  import_theme(host);
  EXPECT_EQ(host.status, "Импорт оформления отменён.");
  export_theme(host);
  EXPECT_EQ(host.status, "Экспорт оформления отменён.");
  EXPECT_EQ(host.store().themes, before);
}

TEST(ThemeFiles, HostileFilesAreRefusedWithoutAnyChange) {
  RecordingHost host;
  // 10 << 20 is 10,485,760 spaces. Trailing blanks after "{}" are still valid JSON, so it is the
  // size alone that gets this file refused.
  const std::string huge(10 << 20, ' ');
  struct Bad {
    const char* name;
    std::string content;
    // Only the start of the message is compared, which leaves room for details after it.
    std::string status_prefix;
  };
  const std::vector<Bad> bad = {
      {"ten_mb.json", "{}" + huge, "Не удалось прочитать файл: файл больше 1 МБ"},
      // The reader's English ("duplicate field `accent` at line 1") stays in the log.
      {"dup.json", R"({"accent":"#000000","accent":"#111111"})",
       "Это не файл оформления LUMRA: поле «accent» встречается дважды (строка 1)"},
      {"two.json", "{}{}", "Это не файл оформления LUMRA: содержимое повреждено (строка 1)"},
      {"neg.json", R"({"ui_radius":-1})", "Это не файл оформления LUMRA: содержимое повреждено (строка 1)"},
  };
  // The rows share one host, so an entry or a saved file left by any of them would also fail the
  // rows that follow.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    testing::write_file(host.dir / b.name, b.content);
    host.answers = {host.dir / b.name};
    import_theme(host);
    ASSERT_TRUE(host.status);
    EXPECT_TRUE(host.status->starts_with(b.status_prefix)) << *host.status;
    for (const char* english : {"`", " at line ", "duplicate", "expected"})
      EXPECT_EQ(host.status->find(english), std::string::npos) << *host.status;
    EXPECT_TRUE(host.store().themes.empty());
    EXPECT_FALSE(host.saved());
  }
  // This path was never written, so the read itself fails; only the fixed start of the message is
  // checked because the reason after it may vary.
  host.answers = {host.dir / "missing.json"};
  import_theme(host);
  EXPECT_TRUE(host.status->starts_with("Не удалось прочитать файл: ")) << *host.status;

  // A file full of wrong values is brought into the allowed ones.
  testing::write_file(host.dir / "odd.json",
                      R"({"theme":"neon","accent":"red","ui_opacity":1,"ui_blur":4000000000,"wallpaper":"<img>","x":[1]})");
  host.answers = {host.dir / "odd.json"};
  import_theme(host);
  // Numbers move to the nearest limit (opacity 1 to 60, blur 4000000000 to 24), while unusable
  // words fall back to defaults. The unknown key "x" does not stop the import.
  const auto& s = host.store().settings;
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.accent, "#4fd1ff");
  EXPECT_EQ(s.ui_opacity, 60u);
  EXPECT_EQ(s.ui_blur, 24u);
  EXPECT_EQ(s.wallpaper, "none");
  ASSERT_EQ(host.store().themes.size(), 1u);
  // The listed profile is corrected too, not just the live settings, so applying it later cannot
  // bring "neon" back.
  EXPECT_EQ(host.store().themes[0].theme, "dark");
}

}  // namespace
}  // namespace lumra::app::looks
