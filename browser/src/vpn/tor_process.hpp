#pragma once

// The Tor child: finding the program, writing its configuration, starting
// it and waiting for its bootstrap. Portable (POSIX processes only).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumra::vpn::tor {

// A running Tor program. Ending it (drop, or end()) terminates the process,
// waits for it, and removes the data folder when asked to.
class TorProcess {
 public:
  TorProcess() = default;
  TorProcess(int pid, std::uint16_t socks_port, std::filesystem::path data_dir, bool delete_data_dir);
  TorProcess(TorProcess&& other) noexcept;
  TorProcess& operator=(TorProcess&& other) noexcept;
  TorProcess(const TorProcess&) = delete;
  TorProcess& operator=(const TorProcess&) = delete;
  ~TorProcess();

  [[nodiscard]] int pid() const { return pid_; }
  [[nodiscard]] std::uint16_t socks_port() const { return socks_port_; }
  // False once the process has exited (it is then reaped).
  [[nodiscard]] bool running();
  // The exit code once the process has exited (then reaped), else none.
  [[nodiscard]] std::optional<int> exit_code();
  void end();
  // Gives up ownership (the caller now ends the process) and returns the pid.
  int release();

 private:
  int pid_ = -1;
  std::uint16_t socks_port_ = 0;
  std::filesystem::path data_dir_;
  bool delete_data_dir_ = false;
};

// What a start in flight shares with the App: the flag that calls it off,
// whether its worker is done, and the child it started until the App takes
// it. The worker ends a child nobody took.
struct TorStartShare {
  std::uint64_t start = 0;  // the start's number
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  int child = -1;
};

// The worker's side: hands over a started child unless the start was called
// off meanwhile (then the child ends here), and marks the start finished.
// False when the child was ended instead.
bool finish_start(TorStartShare& share, std::optional<TorProcess>& started);
// The App's side: the child of a finished start, taken once.
[[nodiscard]] std::optional<int> take_started_child(TorStartShare& share);

// The App's hold on Tor: the running child and the starts in flight, each
// called off by a newer start. Every start's worker is waited for at the
// end, so no child outlives the program's orderly end.
struct TorSlot {
  std::optional<TorProcess> process;
  std::uint64_t start = 0;                              // number of the newest start
  std::vector<std::shared_ptr<TorStartShare>> starts;  // newest last, dropped once taken

  TorSlot() = default;
  TorSlot(TorSlot&&) = default;
  TorSlot& operator=(TorSlot&&) = default;
  ~TorSlot() { end_all(kEndWait); }

  // Calls off every start in flight (the newest too).
  void call_off_starts();
  // Ends the running child and every start: waits up to `limit` for their
  // workers, then ends any child they left. Safe to call again.
  void end_all(std::chrono::milliseconds limit);

  // A worker polls its flag four times a second and ends its child at once.
  static constexpr std::chrono::milliseconds kEndWait{10'000};
};

// The Tor program: the configured path (trimmed) when it names a file, else
// LUMRA_TOR, else "tor" in the data directory, else "tor" in an absolute
// folder of PATH. Relative PATH entries (the current folder) are skipped.
struct TorLookup {
  std::string configured;
  std::optional<std::string> env_tor;   // LUMRA_TOR
  std::optional<std::string> env_path;  // PATH
  std::filesystem::path data_dir;
};
[[nodiscard]] std::optional<std::filesystem::path> find_tor(const TorLookup& lookup);

// Trimmed, upper case; empty means any country; none when not two letters A-Z.
[[nodiscard]] std::optional<std::string> normalize_tor_country(std::string_view text);

struct TorrcInput {
  std::uint16_t socks_port = 0;
  std::uint16_t control_port = 0;
  std::filesystem::path data_dir;
  std::filesystem::path log_file;
  std::string country;
  std::optional<std::filesystem::path> geoip;
  std::optional<std::filesystem::path> geoip6;
  bool private_session = false;
  // Tor ends by itself once this process is gone (an owner killed outright).
  int owner_pid = 0;
};
[[nodiscard]] std::string write_torrc(const TorrcInput& in);

// "host:port" for Tor's own HTTPS proxy, or none when the text does not check.
[[nodiscard]] std::optional<std::string> https_proxy_value(std::string_view text);

// How much of the end of Tor's log is read, for its last lines and for the
// line that says it is connected.
inline constexpr std::size_t kTorLogTailBytes = 65'536;

// The last 8 non-blank lines of a log file, joined by line feeds.
[[nodiscard]] std::string read_log_tail(const std::filesystem::path& path);

// The seconds Tor has to bootstrap: LUMRA_TOR_BOOTSTRAP_SECS or 90.
[[nodiscard]] std::uint64_t bootstrap_limit(const std::optional<std::string>& env_value);

struct TorStartRequest {
  std::filesystem::path program;
  std::filesystem::path data_dir;  // "tor-data" in the data directory
  std::string country;
  bool private_session = false;
  std::uint64_t limit_secs = 90;
  std::optional<std::string> https_proxy;  // LUMRA_TOR_HTTPS_PROXY as set
  // Set by a newer start or by the user leaving the route: the start ends
  // its child and gives up.
  std::shared_ptr<std::atomic<bool>> cancelled;
  int owner_pid = 0;  // the browser; 0 leaves Tor unowned
  std::chrono::milliseconds poll = std::chrono::milliseconds(250);
};

inline constexpr const char* text_tor_cancelled = "Запуск Tor отменён.";

// Runs on a worker thread: writes the torrc, starts Tor and waits for
// "Bootstrapped 100%" in its log; the process, or the failure's text.
[[nodiscard]] std::expected<TorProcess, std::string> start_tor_process(const TorStartRequest& request);

}  // namespace lumra::vpn::tor
