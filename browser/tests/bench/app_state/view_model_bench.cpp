// The view model of a large profile: 100 tabs, 2,000 history entries and
// 2,000 bookmarks. The push after every UI change builds and serialises it;
// the three long lists travel only when their change hashes differ.
// The Huge* benchmarks take a profile after a large import or sync: 200,000
// bookmarks and 200,000 history entries, and give the push's size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/events/event_queue.hpp"
#include "app/first_tabs.hpp"
#include "app/state/list_hashes.hpp"
#include "app/state/ui_push.hpp"
#include "app/state/view_model.hpp"
#include "app/tabs/binding/tab_ops.hpp"
#include "base/clock.hpp"
#include "base/env_config.hpp"
#include "base/json_value.hpp"
#include "platform/fake/fake_loop.hpp"
#include "platform/fake/fake_window.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_state.hpp"

namespace lumra::app {
namespace {

struct BigApp {
  explicit BigApp(int entries = 2000) {
    base::EnvConfig env = base::env_config_from([](const char*) { return std::optional<std::string>(); });
    env.lumra_data_dir = dir.path().string();
    (void)base::set_process_env(env);
    auto window_in = std::make_unique<platform::fake::FakeWindow>(loop, platform::WindowOptions{});
    window = window_in.get();
    auto queue = std::make_shared<EventQueue>([] {});
    auto [sender, receiver] = make_channel<AppEvent>();
    receiver_.emplace(std::move(receiver));
    storage::Store store = storage::default_store();
    for (int i = 0; i < entries; ++i) {
      store.history.push_back({"https://site" + std::to_string(i) + ".example/page/" + std::to_string(i),
                               "Страница номер " + std::to_string(i), 1'700'000'000ull + i});
      store.bookmarks.push_back({"https://mark" + std::to_string(i) + ".example/", "Закладка " + std::to_string(i)});
    }
    AppInputs in{std::move(window_in), EventProxy(queue), std::move(sender), BrowserArgs{}, std::move(store),
                 "default", base::StartupTrace{}};
    in.clock = &clock;
    app = std::move(*app_new(std::move(in)));
    (void)build_chrome_view(*app);
    for (int i = 0; i < 100; ++i) {
      auto index = tabs::new_tab_full(*app, "https://tab" + std::to_string(i) + ".example/", false, false, false, false);
      if (index) app->tabs.list[*index].title = "Вкладка " + std::to_string(i);
    }
  }

  // The fake web views keep every call; drop them so memory stays flat.
  void forget_calls() {
    auto& r = window->fake_views().record(app->chrome->id());
    r.scripts.clear();
    r.calls.clear();
  }

  testing::TempDir dir;
  platform::fake::FakeLoop loop;
  base::FakeClock clock;
  platform::fake::FakeWindow* window = nullptr;
  std::optional<Receiver<AppEvent>> receiver_;
  std::unique_ptr<App> app;
  state::BridgeState bridge;
};

BigApp& big_app() {
  static BigApp* a = new BigApp();
  return *a;
}

BigApp& huge_app() {
  static BigApp* a = new BigApp(200'000);
  return *a;
}

std::size_t last_script_size(BigApp& b) {
  const auto& scripts = b.window->fake_views().record(b.app->chrome->id()).scripts;
  return scripts.empty() ? 0 : scripts.back().source.size();
}

void BM_BuildAndDump(benchmark::State& st) {
  BigApp& b = big_app();
  const bool lists = st.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::string text = json::dump(state::build_ui_state(*b.app, b.bridge, {lists, lists, lists}));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  st.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndDump)->Arg(1)->Arg(0)->ArgNames({"lists"})->Unit(benchmark::kMicrosecond);

// What the push writes: the same object as text, the long lists written
// directly, into a buffer kept between pushes.
void BM_AppendUiState(benchmark::State& st) {
  BigApp& b = big_app();
  const bool lists = st.range(0) != 0;
  std::string text;
  for (auto _ : st) {
    text.clear();
    state::append_ui_state(*b.app, b.bridge, {lists, lists, lists}, text);
    benchmark::DoNotOptimize(text);
  }
  st.counters["json_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AppendUiState)->Arg(1)->Arg(0)->ArgNames({"lists"})->Unit(benchmark::kMicrosecond);

void BM_ListHashes(benchmark::State& st) {
  BigApp& b = big_app();
  for (auto _ : st) {
    benchmark::DoNotOptimize(state::history_hash(b.app->store.history));
    benchmark::DoNotOptimize(state::bookmarks_hash(b.app->store.bookmarks));
    benchmark::DoNotOptimize(state::downloads_hash(b.app->downloads.list));
  }
}
BENCHMARK(BM_ListHashes)->Unit(benchmark::kMicrosecond);

// The whole push: hashes, build, serialisation and the script call; with
// lists=1 every push is the first one of a new UI document.
void BM_SyncChromeUi(benchmark::State& st) {
  BigApp& b = big_app();
  const bool lists = st.range(0) != 0;
  state::sync_chrome_ui(*b.app, b.bridge);
  for (auto _ : st) {
    if (lists) state::ui_document_loaded(b.bridge);
    state::sync_chrome_ui(*b.app, b.bridge);
    st.PauseTiming();
    b.forget_calls();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_SyncChromeUi)->Arg(1)->Arg(0)->ArgNames({"lists"})->Unit(benchmark::kMicrosecond);

// Pushes of the large profile: `mode` 0 the first push of a UI document
// (start-up, a reload), 1 a push after one bookmark's title changed (an
// edit, a sync's status), 2 a push that changed no list, 3 the first push
// with the bookmarks panel open.
void BM_HugePush(benchmark::State& st) {
  BigApp& b = huge_app();
  const int mode = static_cast<int>(st.range(0));
  b.app->ui.open_panel = mode == 3 ? std::optional<std::string>("bookmarks") : std::nullopt;
  state::sync_chrome_ui(*b.app, b.bridge);
  std::size_t bytes = 0;
  std::uint64_t turn = 0;
  for (auto _ : st) {
    if (mode == 0 || mode == 3) state::ui_document_loaded(b.bridge);
    if (mode == 1) b.app->store.bookmarks.front().title = "Закладка " + std::to_string(++turn);
    state::sync_chrome_ui(*b.app, b.bridge);
    st.PauseTiming();
    bytes = last_script_size(b);
    b.forget_calls();
    st.ResumeTiming();
  }
  b.app->ui.open_panel.reset();
  st.counters["push_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HugePush)->DenseRange(0, 3)->ArgNames({"mode"})->Unit(benchmark::kMillisecond)->UseRealTime();

// Pushes with the password panel open on a vault of 60,000 logins (as after
// the large CSV import): `mode` 0 a push after one login was deleted, 1 a
// push after a keystroke in the panel's search, 2 a push that changed
// nothing. The panel's rows travel, not the whole list.
void BM_VaultPanelPush(benchmark::State& st) {
  BigApp& b = big_app();
  const int mode = static_cast<int>(st.range(0));
  constexpr int kLogins = 60'000;
  vault::VaultState vault;
  for (int i = 0; i < kLogins; ++i) {
    vault::VaultEntry e;
    e.id = static_cast<std::uint64_t>(i + 1);
    e.origin = "https://s" + std::to_string(i) + ".test";
    e.title = "Сайт " + std::to_string(i);
    e.username = "user" + std::to_string(i);
    e.password = "pass-" + std::to_string(i) + "-x";
    vault.entries.push_back(std::move(e));
  }
  b.app->passwords.vault = std::move(vault);
  b.app->ui.open_panel = "passwords";
  state::sync_chrome_ui(*b.app, b.bridge);
  std::size_t bytes = 0;
  std::uint64_t turn = 0;
  auto& entries = b.app->passwords.vault->entries;
  for (auto _ : st) {
    if (mode == 0) {
      // Another login gone each round (the list differs from the one last
      // pushed); it is put back unmeasured.
      st.PauseTiming();
      const std::size_t at = turn++ % 1000;
      const vault::VaultEntry gone = entries[at];
      st.ResumeTiming();
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
      state::sync_chrome_ui(*b.app, b.bridge);
      st.PauseTiming();
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), gone);
      st.ResumeTiming();
    } else {
      if (mode == 1) b.bridge.lists.passwords.query = "user" + std::to_string(++turn % 100);
      state::sync_chrome_ui(*b.app, b.bridge);
    }
    st.PauseTiming();
    bytes = last_script_size(b);
    b.forget_calls();
    st.ResumeTiming();
  }
  b.app->ui.open_panel.reset();
  b.app->passwords.vault.reset();
  b.bridge.lists.passwords = {};
  st.counters["push_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VaultPanelPush)->DenseRange(0, 2)->ArgNames({"mode"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumra::app

BENCHMARK_MAIN();
