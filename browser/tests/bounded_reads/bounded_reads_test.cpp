#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "base/atomic_file.hpp"
#include "import/backup_file.hpp"
#include "import/profile_discovery.hpp"
#include "import/profile_reader.hpp"
#include "import/sync_file.hpp"
#include "setup/install_record.hpp"
#include "setup/manifest.hpp"
#include "setup/setup_env.hpp"
#include "setup/small_file.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "userscripts/catalog_live.hpp"
#include "userscripts/deps.hpp"
#include "userscripts/store.hpp"
#include "vpn/tor_process.hpp"

// The heap in use and its high mark, counted by the program's own operator
// new; every other form of it ends up here or is not used by the readers.
namespace {
std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_in_use.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace lumra {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TempDir;

// A file of `size` bytes that holds no disk blocks.
void make_sparse(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, "");
  fs::resize_file(path, size);
}

std::size_t count_lines(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

struct Reader {
  const char* what;
  fs::path file;        // relative to the test folder
  std::size_t ceiling;  // the reader's limit
  std::size_t log_lines;
  // The most the reader may take from the heap on the way (the ceiling
  // when it is 0).
  std::size_t memory;
  // Runs the reader on the folder; true when it refused or cut the file as
  // it should.
  std::function<bool(const fs::path& dir)> refuses;
};

TEST(BoundedReads, EveryOutsideFileOverItsCeilingIsRefusedOrCutWithoutTheMemory) {
  namespace us = userscripts;
  const std::vector<Reader> readers = {
      {"backup file", "backup.json", import::kBackupFileMaxBytes, 1, 0,
       [](const fs::path& dir) {
         auto file = import::read_backup_file(dir / "backup.json");
         return !file && file.error() == "backup.json: файл больше 128 МБ";
       }},
      {"sync file", import::kSyncFileName, import::kSyncFileMaxBytes, 1, 0,
       [](const fs::path& dir) {
         auto file = import::read_sync_file(dir / import::kSyncFileName);
         return !file && file.error().find("файл больше 128 МБ") != std::string::npos;
       }},
      {"another browser's bookmarks", "profile/Bookmarks", import::kBookmarksFileMaxBytes, 1, 0,
       [](const fs::path& dir) {
         import::ImportSource source;
         source.profile = dir / "profile";
         source.bookmarks = true;
         // Nothing else was asked for, so the whole import fails with it.
         auto data = import::read_browser_profile(source, 1'700'000'000, dir);
         return !data && data.error() == "закладки: не читается файл закладок: Bookmarks: файл больше 64 МБ";
       }},
      {"script in the scripts folder", "scripts/huge.user.js", us::kScriptFileMaxBytes, 1, 0,
       [](const fs::path& dir) {
         testing::write_file(dir / "scripts" / "small.user.js",
                             "// ==UserScript==\n// @name Small\n// @match *://*/*\n// ==/UserScript==\n");
         std::vector<std::string> too_large;
         const auto list = us::ScriptStore(dir / "scripts").load(&too_large);
         return list.size() == 1 && list[0].name == "Small" && too_large == std::vector<std::string>{"huge.user.js"};
       }},
      {"live catalog cache", us::kLiveCatalogFile, us::kLiveCatalogMaxBytes, 1, 0,
       [](const fs::path& dir) { return us::load_live_catalog(dir, 1).scripts.empty(); }},
      {"dependency cache", us::dep_cache_path("deps", us::DepKind::require, "https://c.test/x.js"), us::kMaxDepBytes,
       1, 0,
       [](const fs::path& dir) {
         return !us::read_cached_dep(dir / "deps", us::DepKind::require, "https://c.test/x.js", "");
       }},
      // Tor's log is only ever read from its end: cut, not refused, and
      // without a log line of its own at every look; its lines are then
      // copied a few times over.
      {"Tor's log", "tor.log", vpn::tor::kTorLogTailBytes, 0, 8 * vpn::tor::kTorLogTailBytes,
       [](const fs::path& dir) {
         std::FILE* log = std::fopen((dir / "tor.log").c_str(), "ab");
         std::fputs("\n[notice] Bootstrapped 100% (done): Done\n", log);
         std::fclose(log);
         const std::string tail = vpn::tor::read_log_tail(dir / "tor.log");
         return tail.size() <= vpn::tor::kTorLogTailBytes && tail.ends_with("\n[notice] Bootstrapped 100% (done): Done");
       }},
      // The installer keeps no log; it takes such a file for none of its own.
      {"install manifest", setup::kManifestFile, setup::kSetupFileMaxBytes, 0, 0,
       [](const fs::path& dir) { return !setup::read_manifest(dir); }},
      {"install record", "config/lumra-setup/install-record", setup::kSetupFileMaxBytes, 0, 0,
       [](const fs::path& dir) {
         setup::SetupEnv env;
         env.home = dir.string();
         env.xdg_config_home = (dir / "config").string();
         return !setup::read_install_location(env);
       }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.what);
    TempDir dir;
    make_sparse(dir / reader.file, reader.ceiling + (std::size_t{1} << 20));
    LogCapture log;
    const std::size_t before = g_in_use.load();
    g_peak.store(before);
    EXPECT_TRUE(reader.refuses(dir.path()));
    const std::size_t grown = g_peak.load() - before;
    EXPECT_LT(grown, reader.memory != 0 ? reader.memory : reader.ceiling) << grown << " bytes at the most";
    const std::string lines = log.text();
    EXPECT_EQ(count_lines(lines), reader.log_lines) << lines;
    if (reader.log_lines > 0) {
      EXPECT_NE(lines.find(reader.file.filename().string()), std::string::npos) << lines;
    }
  }
}

}  // namespace
}  // namespace lumra
