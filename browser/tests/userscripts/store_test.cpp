#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/sqlite.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/db.hpp"
#include "userscripts/script_total.hpp"
#include "userscripts/store.hpp"
#include "userscripts/values.hpp"

namespace lumra::userscripts {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::string script(const std::string& name, const std::string& extra = "") {
  return "// ==UserScript==\n// @name " + name + "\n// @namespace ns\n// @match https://a.test/*\n" + extra +
         "// ==/UserScript==\nconsole.log(1);\n";
}

class Store : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir()); }
  std::filesystem::path dir() const { return tmp.path() / "userscripts"; }
  std::vector<std::string> files(const ScriptStore& store) {
    std::vector<std::string> out;
    for (const auto& s : *store.snapshot()) out.push_back(s.file);
    return out;
  }
  base::Database db() { return std::move(open_userscripts_db(dir()).value()); }

  TempDir tmp;
  std::uint64_t clock = 1000;
  ScriptStore store{dir(), [this] { return clock; }};
};

TEST_F(Store, FolderOrderAndWhichFilesCount) {
  std::filesystem::create_directories(dir() / "x.js");
  for (const char* name : {"b.js", "A.js", "a.JS", "c.user.js", "notes.txt", ".js", "a.jsx", "t.ts"})
    write_file(dir() / name, script(name));
  write_file(dir() / "bad.js", "\xFF\xFE not utf-8");
  std::filesystem::create_symlink(dir() / "b.js", dir() / "link.js");
  store.reload();
  EXPECT_EQ(files(store), (std::vector<std::string>{"A.js", "a.JS", "b.js", "c.user.js", "link.js"}));
  // Without a database the load makes the folder but no database.
  EXPECT_FALSE(std::filesystem::exists(dir() / "userscripts.db"));
}

// Large files fill the total in list order; one that no longer fits is
// left out and named, and a smaller one after it still comes in.
TEST_F(Store, TheScriptsTogetherStayUnderTheirTotal) {
  const std::size_t big = 7 * 1024 * 1024;
  const auto sized = [&](const std::string& name, std::size_t size) {
    std::string code = script(name);
    code.resize(size, ' ');
    return code;
  };
  for (const char* name : {"a.js", "b.js", "c.js", "d.js"}) write_file(dir() / name, sized(name, big));
  write_file(dir() / "e.js", script("e.js"));
  write_file(dir() / "huge.js", sized("huge", kScriptFileMaxBytes + 1));
  store.reload();
  EXPECT_EQ(files(store), (std::vector<std::string>{"a.js", "b.js", "e.js"}));
  EXPECT_EQ(store.too_large_files(), (std::vector<std::string>{"c.js", "d.js", "huge.js"}));
  std::size_t total = 0;
  for (const auto& s : *store.snapshot()) total += s.code.size();
  EXPECT_LE(total, kScriptsTotalMaxBytes);

  // Room made by deleting one brings the next one in at the next reload.
  std::filesystem::remove(dir() / "a.js");
  store.reload();
  EXPECT_EQ(files(store), (std::vector<std::string>{"b.js", "c.js", "e.js"}));
  EXPECT_EQ(store.too_large_files(), (std::vector<std::string>{"d.js", "huge.js"}));
}

TEST_F(Store, RowsJoinTheirFiles) {
  write_file(dir() / "a.js", script("A", "// @updateurl https://meta.test/a\n"));
  write_file(dir() / "b.js", script("B"));
  write_file(dir() / "c.js", script("C", "// @updateurl https://meta.test/c\n"));
  write_file(dir() / "d.js", script("D"));
  const auto id = [&](const char* f) { return parse_userscript_meta(read_file(dir() / f), f, true).id; };
  auto conn = db();
  ASSERT_TRUE(conn.execute("INSERT INTO scripts(id, file, enabled, source, installed, updated, update_url) VALUES"
                           "(?1, 'a.js', 0, '', -5, 7, ''), (?2, 'b.js', 5, 'url:b.test', 3, 4, 'https://u.test/b'),"
                           "(?3, 'gone.js', 0, 'file', 1, 1, ''), (?4, 'c.js', 'x', 'file', 1, 1, '')",
                           id("a.js"), id("b.js"), "no-such-id", id("c.js")));
  store.reload();
  const auto& list = *store.snapshot();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FALSE(list[0].enabled);
  EXPECT_EQ(list[0].source, "file");  // empty source reads as file
  EXPECT_EQ(list[0].installed, 0u);   // negative reads as 0
  EXPECT_EQ(list[0].updated, 7u);
  EXPECT_EQ(list[0].update_url, "https://meta.test/a");  // empty row value keeps the header's
  EXPECT_TRUE(list[1].enabled);                           // any non-zero value is on
  EXPECT_EQ(list[1].source, "url:b.test");
  EXPECT_EQ(list[1].update_url, "https://u.test/b");
  // An unreadable row is skipped: its file is listed with defaults.
  EXPECT_TRUE(list[2].enabled);
  EXPECT_EQ(list[2].installed, 0u);
  EXPECT_EQ(list[3].source, "file");
  EXPECT_EQ(list[3].installed, 0u);
  EXPECT_TRUE(list[3].enabled);
}

TEST_F(Store, TwoFilesWithOneIdAreBothListedAndTheFirstIsFound) {
  write_file(dir() / "b.js", script("Same"));
  write_file(dir() / "a.js", script("Same"));
  store.reload();
  ASSERT_EQ(store.snapshot()->size(), 2u);
  EXPECT_EQ(store.find(store.snapshot()->front().id)->file, "a.js");
  EXPECT_FALSE(store.find("nothing").has_value());
}

TEST_F(Store, InstallRefusesBadNamesAndCodeBeforeWritingAnything) {
  struct Case {
    const char* file;
    std::string code;
    const char* error;
  } cases[] = {
      {"../x.js", script("X"), "Недопустимое имя файла скрипта."},
      {"a/b.js", script("X"), "Недопустимое имя файла скрипта."},
      {"a\\b.js", script("X"), "Недопустимое имя файла скрипта."},
      {"", script("X"), "Недопустимое имя файла скрипта."},
      {"a..b.js", script("X"), "Недопустимое имя файла скрипта."},
      {"x.js", "// @name X\n// @match https://a.test/*\n", "В коде нет блока ==UserScript==."},
  };
  for (const Case& c : cases) {
    auto r = store.install_script_code(c.code, c.file, "file", "", true);
    ASSERT_FALSE(r.has_value()) << c.file;
    EXPECT_EQ(r.error(), c.error) << c.file;
  }
  EXPECT_FALSE(std::filesystem::exists(dir() / "userscripts.db"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "x.js"));
}

TEST_F(Store, AnInstallWhoseRowCannotBeSavedLeavesNoScript) {
  // The database cannot be opened: a folder stands in its place.
  std::filesystem::create_directories(dir() / "userscripts.db");
  auto r = store.install_script_code(script("R"), "r.user.js", "url:a.test", "https://a.test/r.user.js", true);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir() / "r.user.js"));
  EXPECT_TRUE(store.load().empty());
}

TEST_F(Store, ReinstallKeepsInstallTimeAndTheUsersChoice) {
  auto first = store.install_script_code(script("S", "// @updateurl https://meta.test/s\n"), "s.user.js", "url:a.test",
                                         "", true);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->update_url, "https://meta.test/s");
  EXPECT_EQ(first->installed, 1000u);
  ASSERT_TRUE(store.set_script_enabled(first->id, false));
  clock = 2000;
  auto again = store.install_script_code(script("S", "// @version 2\n"), "s2.user.js", "greasyfork:5",
                                         "https://upd.test/s", true);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(again->enabled);  // the record carries what was passed
  auto conn = db();
  auto row = conn.prepare("SELECT file, enabled, source, installed, updated, update_url FROM scripts WHERE id=?1");
  ASSERT_TRUE(row && row->bind_all(first->id) && row->step().value_or(false));
  EXPECT_EQ(row->column_text(0), "s2.user.js");
  EXPECT_EQ(row->column_int64(1), 0);
  EXPECT_EQ(row->column_text(2), "greasyfork:5");
  EXPECT_EQ(row->column_int64(3), 1000);
  EXPECT_EQ(row->column_int64(4), 2000);
  EXPECT_EQ(row->column_text(5), "https://upd.test/s");
  // The old file stays: both are listed under one id, the new one disabled too.
  const auto& list = *store.snapshot();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].enabled);
  EXPECT_FALSE(list[1].enabled);
  EXPECT_EQ(list[1].version, "2");
}

TEST_F(Store, AnUpdateReplacesTheFileWholeInsteadOfRewritingIt) {
  ASSERT_TRUE(store.install_script_code(script("U"), "u.user.js", "file", "", true));
  // A second name for the old file: a rewrite in place would change what it shows.
  std::filesystem::create_hard_link(dir() / "u.user.js", tmp.path() / "old-copy");
  ASSERT_TRUE(store.install_script_code(script("U", "// @version 2\n"), "u.user.js", "file", "", true));
  EXPECT_EQ(read_file(tmp.path() / "old-copy"), script("U"));
  EXPECT_EQ(read_file(dir() / "u.user.js"), script("U", "// @version 2\n"));
  EXPECT_FALSE(std::filesystem::exists(dir() / "u.user.js.tmp"));
}

TEST_F(Store, CatalogInstallOwnsItsId) {
  ASSERT_TRUE(store.install_script_code(script("C"), "c.user.js", "url:a.test", "", true));
  auto refused = store.install_catalog_code(7, script("C"), "c.user.js", "");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Скрипт с таким же внутренним ID уже установлен из другого источника.");
  auto fresh = store.install_catalog_code(8, script("D"), "d.user.js", "https://code.test/d.user.js");
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  EXPECT_EQ(fresh->source, "greasyfork:8");
  EXPECT_TRUE(store.install_catalog_code(8, script("D", "// @version 3\n"), "d.user.js", ""));
  EXPECT_EQ(store.find(fresh->id)->version, "3");
}

TEST_F(Store, EnablingAFileOnlyScriptCreatesItsRow) {
  write_file(dir() / "f.js", script("F"));
  store.reload();
  const std::string id = store.snapshot()->front().id;
  ASSERT_TRUE(store.set_script_enabled(id, false));
  EXPECT_FALSE(store.find(id)->enabled);
  auto conn = db();
  EXPECT_EQ(conn.query_int64("SELECT installed + updated FROM scripts WHERE id=?1", id).value(), 0);
  EXPECT_EQ(store.set_script_enabled("missing", true).error(), "скрипт не найден");
}

TEST_F(Store, DeleteRemovesFileRowAndValuesButKeepsErrors) {
  auto s = store.install_script_code(script("D"), "d.user.js", "file", "", true);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(gm_set_value(dir(), s->id, "k", 1, 1'048'576));
  record_script_error(dir(), s->id, "boom");
  ASSERT_TRUE(store.delete_userscript(s->id));
  EXPECT_FALSE(std::filesystem::exists(dir() / "d.user.js"));
  EXPECT_TRUE(store.snapshot()->empty());
  auto conn = db();
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM scripts").value(), 0);
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM gm_values").value(), 0);
  EXPECT_EQ(conn.query_int64("SELECT COUNT(*) FROM errors").value(), 1);
  EXPECT_EQ(store.delete_userscript(s->id).error(), "скрипт не найден");
}

TEST_F(Store, DeleteAfterTheFileWentByHandStillClearsTheRow) {
  auto s = store.install_script_code(script("H"), "h.user.js", "file", "", true);
  ASSERT_TRUE(s.has_value());
  (void)store.snapshot();
  std::filesystem::remove(dir() / "h.user.js");
  ASSERT_TRUE(store.delete_userscript(s->id));  // the list still held it
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM scripts").value(), 0);
}

TEST_F(Store, AFailedRemovalChangesNothing) {
  auto s = store.install_script_code(script("L"), "l.user.js", "file", "", true);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(gm_set_value(dir(), s->id, "k", 1, 1'048'576));
  // The listed file has become something that cannot be removed.
  std::filesystem::remove(dir() / "l.user.js");
  std::filesystem::create_directories(dir() / "l.user.js" / "inside");
  auto r = store.delete_userscript(s->id);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("удаление файла скрипта: ")) << r.error();
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM scripts").value(), 1);
  EXPECT_EQ(db().query_int64("SELECT COUNT(*) FROM gm_values").value(), 1);
}

}  // namespace
}  // namespace lumra::userscripts
