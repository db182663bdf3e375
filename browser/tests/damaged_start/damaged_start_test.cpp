// Every profile file the program reads at start, damaged in each way a disk,
// a crash or another program leaves one: the start goes on, keeps what a good
// copy held, keeps the damaged file aside and logs one line about it.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adblock/rules/rules_file.hpp"
#include "base/bounded_file.hpp"
#include "base/json_record.hpp"
#include "base/log.hpp"
#include "downloads/download_list.hpp"
#include "downloads/download_runtime.hpp"
#include "downloads/dl_entry.hpp"
#include "storage/load_profile.hpp"
#include "storage/main_db_slot.hpp"
#include "storage/profile_paths.hpp"
#include "storage/profiles.hpp"
#include "storage/session_file.hpp"
#include "storage/store.hpp"
#include "support/temp_dir.hpp"

namespace lumra::test {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Each good copy below holds the word "keep" inside a text the reader takes.
struct Damage {
  const char* name;
  // Writes the damaged file at the path, given the text of a good one and
  // the reader's ceiling for the file.
  std::function<void(const fs::path&, const std::string& good, std::size_t limit)> make;
  bool empty_object = false;  // "{}": damaged only where the format needs content
};

std::string replaced(std::string text, std::string_view word, std::string_view by) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) {
    text.replace(at, word.size(), by);
  }
  return text;
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> list = {
      {"truncated", [](const fs::path& p, const std::string& good, std::size_t) {
         write_file(p, good.substr(0, good.size() / 2));
       }},
      {"random", [](const fs::path& p, const std::string&, std::size_t) {
         std::mt19937 gen(7);
         std::string bytes(3000, '\0');
         for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
         write_file(p, bytes);
       }},
      {"wrong types", [](const fs::path& p, const std::string&, std::size_t) {
         write_file(p, R"({"version":[],"settings":7,"tabs":7,"names":7,"sha256":7})");
       }},
      {"empty object", [](const fs::path& p, const std::string&, std::size_t) { write_file(p, "{}"); }, true},
      {"deep nesting", [](const fs::path& p, const std::string&, std::size_t) {
         write_file(p, std::string(5000, '[') + std::string(5000, ']'));
       }},
      {"invalid UTF-8", [](const fs::path& p, const std::string& good, std::size_t) {
         write_file(p, replaced(good, "keep", "\xff\xfe\xc3("));
       }},
      {"NUL bytes", [](const fs::path& p, const std::string&, std::size_t) { write_file(p, std::string(4096, '\0')); }},
      {"link to /dev/zero", [](const fs::path& p, const std::string&, std::size_t) {
         fs::create_symlink("/dev/zero", p);
       }},
      {"oversized", [](const fs::path& p, const std::string&, std::size_t limit) {
         write_file(p, "");
         fs::resize_file(p, limit + 1);  // sparse: nothing is written
       }},
  };
  return list;
}

// What lies at a path, comparable before and after a rename: a link's
// target, a large file's size, else the bytes.
std::string fingerprint(const fs::path& p) {
  if (fs::is_symlink(fs::symlink_status(p))) return "link:" + fs::read_symlink(p).string();
  if (fs::file_size(p) > (std::size_t{1} << 20)) return "size:" + std::to_string(fs::file_size(p));
  return read_file(p);
}

std::size_t lines_with(const std::string& log, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

// One damaged start of one file: a fresh folder, the file damaged, the
// load run, then the checks every file shares.
class DamagedStart : public ::testing::Test {
 protected:
  void SetUp() override { base::reset_log_path_for_testing(); base::set_log_path(root_ / "test.log"); }
  void TearDown() override {
    storage::reset_main_db_for_testing();
    storage::reset_profile_slots_for_testing();
    base::reset_log_path_for_testing();
  }

  fs::path fresh_folder(const std::string& name) {
    fs::path dir = root_.path() / replaced(name, " ", "_");
    fs::create_directories(dir);
    return dir;
  }
  std::string log() const { return fs::exists(root_ / "test.log") ? read_file(root_ / "test.log") : ""; }

  // For each damage: the file damaged, `run` called, then the damaged file
  // must be kept unchanged under `kept_name` (its ".broken" name, or its own
  // where the writers never replace a damaged file), named by exactly one
  // log line. `run` checks what the load kept.
  void each_damage(const std::string& file_name, const std::string& good, std::size_t limit,
                   bool empty_object_damaged,
                   const std::function<void(const fs::path& dir, const Damage&)>& run) {
    each_damage_kept_as(file_name, file_name + ".broken", good, limit, empty_object_damaged, run);
  }
  void each_damage_kept_as(const std::string& file_name, const std::string& kept_name, const std::string& good,
                           std::size_t limit, bool empty_object_damaged,
                           const std::function<void(const fs::path& dir, const Damage&)>& run) {
    for (const Damage& damage : damages()) {
      if (damage.empty_object && !empty_object_damaged) continue;
      SCOPED_TRACE(file_name + ", " + damage.name);
      storage::reset_main_db_for_testing();
      storage::reset_profile_slots_for_testing();
      const fs::path dir = fresh_folder(file_name + "_" + damage.name);
      const fs::path file = dir / file_name;
      damage.make(file, good, limit);
      const std::string before = fingerprint(file);
      const std::string named = (dir / kept_name).string();
      const std::size_t lines_before = lines_with(log(), named);

      run(dir, damage);

      const fs::path kept = dir / kept_name;
      ASSERT_TRUE(fs::exists(fs::symlink_status(kept))) << log();
      EXPECT_EQ(fingerprint(kept), before);
      EXPECT_EQ(lines_with(log(), named) - lines_before, 1u) << log();
    }
  }

  testing::TempDir root_;
};

storage::Store good_store() {
  storage::Store store = storage::default_store();
  store.settings.homepage = "https://keep.test/";
  store.settings.theme = "light";
  store.last_clean = 1234;
  return store;
}

TEST_F(DamagedStart, StoreFileWithAGoodBackupComesBackFromIt) {
  const std::string good = json::to_text(good_store());
  each_damage("store.json", good, base::kStoreFileMaxBytes, true, [&](const fs::path& dir, const Damage&) {
    write_file(dir / "store.json.bak", good);
    storage::ProfileLoad load = storage::load_profile_store_in(dir, "work");
    EXPECT_EQ(load.store.settings.homepage, "https://keep.test/");
    EXPECT_EQ(load.store.settings.theme, "light");
    EXPECT_EQ(load.store.last_clean, 1234u);
    EXPECT_EQ(read_file(dir / "store.json.bak"), good) << "the backup is not replaced by the damage";
    ASSERT_TRUE(load.status.has_value());
    EXPECT_NE(load.status->find("восстановлен из резервной копии"), std::string::npos) << *load.status;
    EXPECT_NE(load.status->find("store.json.broken"), std::string::npos) << *load.status;
    // The final save wrote a good file in its place, which the next start
    // takes and copies over the backup.
    EXPECT_EQ(storage::read_store_file(dir / "store.json")->settings.homepage, "https://keep.test/");
  });
}

TEST_F(DamagedStart, StoreFileWithoutABackupStartsFreshAndSaysSo) {
  const std::string good = json::to_text(good_store());
  each_damage("store.json", good, base::kStoreFileMaxBytes, true, [&](const fs::path& dir, const Damage&) {
    storage::ProfileLoad load = storage::load_profile_store_in(dir, "work");
    EXPECT_EQ(load.store.settings.homepage, storage::default_store().settings.homepage);
    ASSERT_TRUE(load.status.has_value());
    EXPECT_NE(load.status->find("настройки сброшены"), std::string::npos) << *load.status;
    EXPECT_FALSE(fs::exists(dir / "store.json.bak")) << "no backup is made of a damaged file";
  });
}

TEST_F(DamagedStart, SessionFileComesBackFromItsBackup) {
  const std::vector<storage::SessionTab> tabs = {{.url = "https://keep.test/a", .title = "A"},
                                                 {.url = "https://keep.test/b", .title = "B"}};
  const std::string good = storage::session_file_text(tabs, 1);
  each_damage("session.json", good, base::kSmallFileMaxBytes, false, [&](const fs::path& dir, const Damage&) {
    write_file(dir / "session.json.bak", good);
    storage::ProfileLoad load = storage::load_profile_store_in(dir, "work");
    EXPECT_EQ(load.store.session, tabs);
    EXPECT_EQ(load.store.session_active, 1u);
    ASSERT_TRUE(load.status.has_value());
    EXPECT_NE(load.status->find("Файл сессии"), std::string::npos) << *load.status;
    // The restored tabs are in "session.json" again at once.
    EXPECT_EQ(read_file(dir / "session.json"), good);
  });
}

TEST_F(DamagedStart, DownloadListIsSetAside) {
  downloads::DlEntry entry;
  entry.id = 1;
  entry.url = "https://keep.test/f.zip";
  entry.name = "f.zip";
  entry.path = "/tmp/f.zip";
  entry.state = "completed";
  const std::string good = json::to_text(std::vector<downloads::DlEntry>{entry});
  each_damage("downloads.json", good, base::kSmallFileMaxBytes, true, [&](const fs::path& dir, const Damage&) {
    downloads::DownloadIds ids;
    EXPECT_TRUE(downloads::load_downloads(dir / "downloads.json", ids).empty());
  });
}

// The profile list's writers refuse to replace a damaged file, so reading
// leaves it where it is; it is read on every push, and logged once.
TEST_F(DamagedStart, ProfileListStaysInPlaceAndIsLoggedOnce) {
  const std::string good = R"({"names":{"keep":"Работа"},"colors":{}})";
  each_damage_kept_as("profiles.json", "profiles.json", good, base::kSmallFileMaxBytes, false,
                      [&](const fs::path& dir, const Damage&) {
                        EXPECT_TRUE(storage::load_profiles_meta(dir).names.empty());
                        EXPECT_TRUE(storage::load_profiles_meta(dir).names.empty());
                      });
}

TEST_F(DamagedStart, RulesFileIsSetAsideForTheBuiltInRules) {
  adblock::Rules good_rules = adblock::builtin_rules();
  good_rules.blocked_hosts.push_back("keep.test");
  const fs::path source = fresh_folder("good_rules") / adblock::kRulesFileName;
  ASSERT_TRUE(adblock::save_rules(good_rules, source).has_value());
  const std::string good = read_file(source);
  ASSERT_NE(good.find("keep"), std::string::npos);
  each_damage(source.filename().string(), good, base::kSmallFileMaxBytes, true,
              [&](const fs::path& dir, const Damage&) {
                const fs::path file = dir / source.filename();
                adblock::Rules loaded = adblock::load_rules_file(file);
                EXPECT_EQ(loaded.blocked_hosts, adblock::builtin_rules().blocked_hosts);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the built-in set is saved anew";
              });
}

}  // namespace
}  // namespace lumra::test
