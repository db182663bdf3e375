#pragma once

// The browser's one application object. It owns every piece of state of the
// running process; only the main thread touches it. Its members are grouped
// by the feature that reads and writes them, and the features are free
// functions over App& in their own files (tabs::new_tab_full(App&, ...)),
// so no header lists every operation of the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adblock/page_script/page_script.hpp"
#include "adblock/rules/filter_import.hpp"
#include "app/browser_args.hpp"
#include "app/events/app_event.hpp"
#include "app/events/channel.hpp"
#include "app/events/event_queue.hpp"
#include "app/feature_records.hpp"
#include "app/profiles/profiles_host.hpp"
#include "app/session/rescue.hpp"
#include "app/state/bridge_state.hpp"
#include "app/tab.hpp"
#include "app/tabs/tabs_state.hpp"
#include "base/clock.hpp"
#include "base/log_trace.hpp"
#include "base/url_site_perms.hpp"
#include "downloads/download_runtime.hpp"
#include "downloads/downloads_state.hpp"
#include "import/profile_discovery.hpp"
#include "platform/secrets/secret_protector.hpp"
#include "platform/system/system_services.hpp"
#include "platform/web_view.hpp"
#include "platform/web_view_host.hpp"
#include "platform/window.hpp"
#include "vpn/tor_process.hpp"
#include "search/scrape.hpp"
#include "storage/profiles.hpp"
#include "storage/records.hpp"
#include "storage/store.hpp"
#include "userscripts/gm_menu.hpp"
#include "userscripts/gm_request.hpp"
#include "userscripts/store.hpp"
#include "vpn/vpn_state.hpp"
#include "vault/breach_check.hpp"
#include "vault/vault_state.hpp"

namespace lumra::app {

// The release feed of the update check (GitHub's REST form).
inline constexpr const char* kReleaseFeedUrl = "https://api.github.com/repos/lumra-browser/lumra/releases/latest";

struct UpdateState {
  // The outcome of the last check that finished: a release or an error text.
  std::optional<std::expected<ReleaseInfo, std::string>> update{};
  bool checking = false;  // a check started from the UI runs
  std::string feed_url = kReleaseFeedUrl;
};

// The profile panel's rows and running marks, and when the marks were last
// checked against the other windows' single-instance locks.
struct ProfilesState : profiles::PanelRows {
  base::MonotonicTime checked{};
};

// Change hashes of the lists last sent to the UI page.
struct ListHashes {
  std::uint64_t history = 0;
  std::uint64_t bookmarks = 0;
  std::uint64_t downloads = 0;
};

struct UiState {
  std::optional<std::string> open_panel{};
  bool ready = false;              // the UI page's document said "ready"
  // The last failure of the UI page's process, and when its document is due
  // to load again after a failure that came too soon after that one.
  std::optional<base::MonotonicTime> last_crash{};
  std::optional<base::MonotonicTime> reload_at{};
  bool context_menu_shown = false;
  bool bookmark_menu_open = false;
  base::MonotonicTime last_push{};
  ListHashes hashes{};
  std::map<std::string, std::string> view_model_cache{};
  std::string last_view_model{};  // the last object handed to window.render
  std::uint64_t pushes = 0;
};

// The tabs module's state plus what the App's own features keep beside it.
struct TabsState : tabs::TabsState {
  std::vector<std::size_t> discard_work{};
  std::string proxy_status{};  // the music-proxy status text
  std::optional<std::pair<std::string, std::string>> page_qr{};
  MemorySaverStats memory_stats{};
  std::uint32_t battery_percent = 0;
  std::uint8_t on_ac = 2;  // 1 mains, 0 battery, 2 unknown
};

struct WindowState {
  double chrome_height = 0;
  std::uint8_t last_window_state = 255;  // 255: none applied yet
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  std::optional<base::MonotonicTime> minimized_at{};
  bool minimize_done = false;
  bool minimize_probed = false;
};

struct AiState {
  std::vector<storage::AiMessage> history{};
  std::string error{};
  bool busy = false;
  std::string model_label = "GPT-OSS 20B Fast";
  std::optional<std::string> page_context{};
  std::optional<std::string> ntp_cache{};
  bool ntp_cache_winter = false;  // the kept page was made inside the winter window
};

// The list, the notice strip and the last push (the downloads module's),
// plus the runtime the engine's handlers share with the main thread. The
// download guard is one of the tabs' shared cells.
struct DownloadsState : lumra::downloads::DownloadsState {
  std::shared_ptr<lumra::downloads::DownloadRuntime> runtime = std::make_shared<lumra::downloads::DownloadRuntime>();
  // The program's downloads folder, found at the first download.
  std::filesystem::path folder{};
};

// One site of the clean panel's usage list: the engine's disk-cache bytes
// and the kinds of data it keeps (platform::kSiteData* bits).
struct SiteUsageRow {
  std::string host{};
  std::uint64_t bytes = 0;
  std::uint8_t kinds = 0;
  friend bool operator==(const SiteUsageRow&, const SiteUsageRow&) = default;
};

// The protection switch, the permission defaults and the site permissions
// are the tabs' shared cells (TabsState::cells), written in place.
struct ProtectionState {
  // The page init scripts of ordinary and private tabs (page world and the
  // browser's isolated world), and the per-run secret of their bridge.
  adblock::PageInitScript inject_script{};
  adblock::PageInitScript inject_script_private{};
  std::string bridge_secret{};
  SharedMapPtr<std::string, std::string> page_map = std::make_shared<SharedMap<std::string, std::string>>();
  SharedCell<std::uint64_t> shared_counter = make_cell<std::uint64_t>(0);
  std::string filter_report{};
  std::string rules_status{};
  bool rules_updating = false;
  std::string easylist_url{adblock::kEasyListUrl};  // tests point it at a closed local port
  std::optional<std::string> rules_url_override{};  // tests: in place of the setting's address
  std::vector<SiteUsageRow> site_usage{};
  std::uint64_t site_usage_pending = 0;
  bool site_usage_scanning = false;
  std::map<std::string, std::string> site_checks{};
  std::optional<UnsafePageView> unsafe_page_view{};
  std::uint64_t webview_data_size = 0;
  bool webview_size_busy = false;
};

struct ScriptsState {
  // The bridge's pages whose runtime spoke up (only they get answers),
  // their menu commands, and the tabs each script opened from each page.
  std::set<userscripts::GmView> gm_runtime_views{};
  std::map<userscripts::GmView, std::vector<userscripts::GmMenuCommand>> gm_menus{};
  std::map<std::pair<userscripts::GmView, std::string>, std::set<std::uint64_t>> gm_opened_tabs{};
  // Rate and in-flight limits of userscript requests; the workers hold it too.
  std::shared_ptr<userscripts::GmLimits> gm_limits = std::make_shared<userscripts::GmLimits>();
  // The requests in flight, for their pages' aborts; the workers hold it too.
  std::shared_ptr<userscripts::GmAborts> gm_aborts = std::make_shared<userscripts::GmAborts>();
  std::map<std::string, PendingInstall> pending_installs{};
  std::map<std::string, InstallCandidate> install_prompts{};
  std::uint64_t install_counter = 0;
  // Scripts whose dependencies are being fetched now: their rows say so.
  std::set<std::string> deps_fetching{};
  // Of those, the ones changed since their pass began: looked at again when it ends.
  std::set<std::string> deps_again{};
};

struct VaultSaveRun;   // app/passwords/vault_saving.hpp
class VaultSaveGate;  // app/passwords/vault_saving.hpp

struct PasswordsState {
  std::optional<vault::VaultState> vault{};  // absent while locked
  base::MonotonicTime activity_at{};         // the idle lock counts from here
  bool has_vault = false;
  std::vector<std::string> never_sites{};
  std::map<std::string, std::uint64_t> site_counts{};  // kept while locked
  std::optional<SavePrompt> save_prompt{};
  std::optional<RevealedPassword> revealed_password{};
  std::vector<vault::VaultEntry> deleted{};  // the last delete, for undo
  std::string vault_error{};
  bool manual_lock = false;
  // Protects the data key of a vault without a master password.
  std::shared_ptr<platform::secrets::SecretProtector> protector{};
  std::string breach_service{vault::kBreachServiceBase};  // tests: a local stand-in
  std::vector<BreachEntry> breach_results{};
  std::string breach_error{};
  bool breach_busy = false;
  // The save on a worker while it runs; saves are numbered as they are
  // taken, and the newest that reached the disk is kept.
  std::shared_ptr<VaultSaveRun> save_run{};
  std::uint64_t saves_taken = 0;
  std::uint64_t saved_through = 0;
  // Tests: the saves on a worker wait at it while it is shut.
  std::shared_ptr<VaultSaveGate> save_gate{};
};

struct NetworkState {
  vpn::VpnState vpn{};
  vpn::tor::TorSlot tor{};
  std::optional<std::string> pending_navigation{};
};

struct ImportProgress;  // app/import_jobs.hpp

// An import on its thread: its name for the status line, how far it got,
// and the counts last shown.
struct RunningImport {
  std::string label;
  std::shared_ptr<ImportProgress> progress;
  std::pair<std::uint64_t, std::uint64_t> shown{};
};

struct ImportState {
  std::vector<import::ImportSource> sources{};  // the last scan's, in scan order
  // Where the scan looks for other browsers; the user's home when empty.
  std::filesystem::path home{};
  std::optional<RunningImport> running{};
};

// Time stamps of the loop's periodic jobs and the markers they keep.
struct HousekeepingState {
  base::MonotonicTime metrics_sampled{};
  base::MonotonicTime heap_probed{};
  base::MonotonicTime activity_probed{};
  base::MonotonicTime warp_checked{};
  base::MonotonicTime lock_checked{};
  base::MonotonicTime memory_saver_ran{};
  base::MonotonicTime system_sampled{};
  base::MonotonicTime session_checked{};
  std::optional<base::MonotonicTime> unload_at{};
  double unload_before_mb = 0;
  std::string media_probe_text{};
  bool media_probe_flag = false;
  std::string session_signature{};
};

// What `run` hands to the construction.
struct AppInputs {
  std::unique_ptr<platform::Window> window;
  EventProxy proxy;
  Sender<AppEvent> page_sender;
  BrowserArgs browser_args;
  storage::Store store;
  std::string profile_id;
  base::StartupTrace trace;
  std::string update_feed_url = kReleaseFeedUrl;
  // One address for all the search engines' result pages (tests).
  std::optional<std::string> search_base{};
  // One address for the rules and filter-list downloads (tests).
  std::optional<std::string> adblock_source{};
  // One address for the translation pages (tests).
  std::optional<std::string> translate_base{};
  const base::Clock* clock = nullptr;  // the system clock when null
  // Clipboard, dialogs, processes, figures...; members left empty fall back
  // to nothing (tests) or to /proc.
  platform::system::SystemServices system{};
};

struct App {
  App(std::unique_ptr<platform::Window> window_in, EventProxy proxy_in, Sender<AppEvent> page_sender_in)
      : window(std::move(window_in)), proxy(std::move(proxy_in)), page_sender(std::move(page_sender_in)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Declared first, destroyed last: every web view goes before its window.
  std::unique_ptr<platform::Window> window;
  EventProxy proxy;
  Sender<AppEvent> page_sender;
  const base::Clock* clock = &base::system_clock();
  platform::system::SystemServices system{};

  std::string profile_id;
  bool is_guest = false;
  std::string web_route = "default";  // the profile's web-view context
  BrowserArgs browser_args{};
  base::StartupTrace trace{};
  std::uint64_t startup_ms = 0;  // from the start of run until the loop took over
  storage::Store store{};
  // The installed userscripts of this profile; one store for every reader.
  std::shared_ptr<userscripts::ScriptStore> userscripts{};

  std::string status{};
  bool first_load_traced = false;
  session::Rescue rescue{};

  UpdateState update{};
  ProfilesState profiles{};
  UiState ui{};
  TabsState tabs{};
  WindowState win{};
  AiState ai{};
  DownloadsState downloads{};
  ProtectionState protection{};
  ScriptsState scripts{};
  PasswordsState passwords{};
  NetworkState net{};
  ImportState imports{};
  HousekeepingState house{};
  search::SearchEngines search_engines{};
  // Tests open translations at a local address instead of the service.
  std::optional<std::string> translate_base{};
  // The UI bridge: hashes of the last push, page-message records and counters.
  state::BridgeState bridge{};

  // The UI page's web view, made after the first tabs; destroyed before theirs.
  std::unique_ptr<platform::WebView> chrome;

  [[nodiscard]] base::MonotonicTime now() const { return clock->monotonic(); }
};

// The first tab whose web view id is `view`, if any.
[[nodiscard]] Tab* find_tab(App& app, std::uint64_t view);

// Builds the App: seed files, profiles, the pages' web context, shared
// cells, rules, userscripts, page scripts, start-up workers, first samples;
// fails only without that context. The UI view: build_chrome_view.
[[nodiscard]] std::expected<std::unique_ptr<App>, std::string> app_new(AppInputs inputs);
// The start-up jobs that reach the network (the rules check, the scripts'
// files, the update check). `run` starts them once the saved route is in
// place, so none of them goes out before it.
void start_network_jobs(App& app);

}  // namespace lumra::app
