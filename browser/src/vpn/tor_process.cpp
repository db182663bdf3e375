/*
 * Starts a Tor child and settles who ends it. start_tor_process picks two ports, writes the torrc,
 * spawns the program and polls its log until Tor has connected, exited, run out of time or been
 * called off. A TorProcess holds the child and kills and reaps it on destruction, until
 * finish_start moves the pid into the TorStartShare that worker and App both lock.
 * take_started_child then takes the pid once, and TorSlot::end_all ends what nobody took. In both
 * holders a pid of -1 means no child.
 */
#include "vpn/tor_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "vpn/owned_spawn.hpp"
#include "vpn/text_rules.hpp"

namespace lumra::vpn::tor {
namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
  // The error_code overload keeps a missing or unreadable path from throwing; it simply counts as
  // no file.
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The whole group: what Tor was started through (a wrapper script) goes too.
void kill_and_wait(int pid) {
  // Needed before the negation below: kill with 0 signals the caller's own group, and with -1
  // every process it may signal.
  if (pid <= 0) return;
  (void)::kill(-pid, SIGKILL);
  (void)::kill(pid, SIGKILL);
  // Reaps the child so that no zombie is left. A signal that interrupts the wait starts it again;
  // any other error ends the loop.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::expected<std::uint16_t, std::string> free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. The socket is
  // closed before the return so that Tor can bind that port itself.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Copied before close, which may overwrite errno.
    std::string error = std::strerror(errno);
    ::close(fd);
    return std::unexpected(error);
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The end of Tor's log: what it wrote last is all that is ever looked at,
// and the log grows for as long as Tor runs.
std::string read_text(const fs::path& path) { return base::read_file_tail(path, kTorLogTailBytes).value_or(""); }

// Where the GeoIP files sit next to the program (Debian keeps them in
// /usr/share/tor, which Tor finds on its own).
std::pair<std::optional<fs::path>, std::optional<fs::path>> find_geoip(const fs::path& program) {
  fs::path folder = program.parent_path();
  if (folder.empty()) folder = ".";
  // For /opt/tor/bin/tor the order is /opt/tor/bin, /opt/tor/bin/data, /opt/tor, /opt/tor/data.
  // The first folder with a geoip file wins, and geoip6 is taken from that same folder or not at
  // all, so the two files are never mixed from different places.
  std::vector<fs::path> folders{folder, folder / "data"};
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    folders.push_back(folder.parent_path());
    folders.push_back(folder.parent_path() / "data");
  }
  for (const auto& f : folders) {
    if (is_file(f / "geoip")) {
      std::optional<fs::path> six;
      if (is_file(f / "geoip6")) six = f / "geoip6";
      return {f / "geoip", six};
    }
  }
  return {};
}

std::string path_text(const fs::path& p) {
  std::string text = p.string();
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::string tail_or_empty(const fs::path& log) {
  std::string tail = read_log_tail(log);
  return tail.empty() ? std::string("Лог пуст.") : tail;
}

std::expected<int, std::string> spawn(const fs::path& program, const fs::path& torrc) {
  auto pid = spawn_owned_child(program, {"-f", torrc.string()});
  if (!pid) return std::unexpected("Не удалось запустить tor: " + pid.error());
  return *pid;
}

}  // namespace

TorProcess::TorProcess(int pid, std::uint16_t socks_port, fs::path data_dir, bool delete_data_dir)
    : pid_(pid), socks_port_(socks_port), data_dir_(std::move(data_dir)), delete_data_dir_(delete_data_dir) {}

// The source is left with pid -1, so its destructor does not kill the child that now belongs here.
TorProcess::TorProcess(TorProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      socks_port_(other.socks_port_),
      data_dir_(std::move(other.data_dir_)),
      delete_data_dir_(other.delete_data_dir_) {}

TorProcess& TorProcess::operator=(TorProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far has to end before its pid is overwritten, or nothing would kill or
    // reap it. The self-assignment test above keeps this from ending the very child being
    // assigned.
    end();
    pid_ = std::exchange(other.pid_, -1);
    socks_port_ = other.socks_port_;
    data_dir_ = std::move(other.data_dir_);
    delete_data_dir_ = other.delete_data_dir_;
  }
  return *this;
}

TorProcess::~TorProcess() { end(); }

int TorProcess::release() {
  // The process lives on after this, so its data folder must outlive this object too.
  delete_data_dir_ = false;
  return std::exchange(pid_, -1);
}

std::optional<int> TorProcess::exit_code() {
  if (pid_ <= 0) return -1;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0 || (r < 0 && errno != ECHILD)) return std::nullopt;  // a failed check counts as running
  // The pid is reaped or unknown now and the system may give it to another process, so end() must
  // not signal it. It also means the real code is returned once; later calls return -1.
  pid_ = -1;
  if (r < 0) return -1;
  // Death by signal is reported the way shells do it: SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool TorProcess::running() { return !exit_code(); }

void TorProcess::end() {
  // The process goes first, so that it no longer writes into the folder removed below. With pid_
  // at -1 and the flag cleared, a second call does nothing.
  if (pid_ > 0) kill_and_wait(pid_);
  pid_ = -1;
  if (delete_data_dir_ && !data_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(data_dir_, ec);
    delete_data_dir_ = false;
  }
}

bool finish_start(TorStartShare& share, std::optional<TorProcess>& started) {
  bool handed = false;
  {
    std::lock_guard lock(share.mutex);
    // A call-off that arrives after this test leaves the pid in share.child, where
    // take_started_child or end_all picks it up.
    if (started && !share.cancelled.load()) {
      share.child = started->release();
      handed = true;
    }
    started.reset();  // a child started for a start called off ends here
    share.finished = true;
  }
  share.changed.notify_all();
  return handed;
}

std::optional<int> take_started_child(TorStartShare& share) {
  std::lock_guard lock(share.mutex);
  // The exchange below leaves -1, so a second call, like one before the hand-over, returns none.
  if (share.child <= 0) return std::nullopt;
  return std::exchange(share.child, -1);
}

void TorSlot::call_off_starts() {
  // Only raises the flags and waits for nobody; each worker sees its flag on its next poll.
  for (const auto& share : starts) share->cancelled.store(true);
}

void TorSlot::end_all(std::chrono::milliseconds limit) {
  call_off_starts();
  if (process) process->end();
  process.reset();
  // One deadline serves the whole loop: with a limit of 10 s, a first worker that needs 8 s leaves
  // 2 s for all the others.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const auto& share : starts) {
    std::unique_lock lock(share->mutex);
    share->changed.wait_until(lock, deadline, [&] { return share->finished; });
    // Handed over but never taken (its event was not applied): ours to end.
    if (share->child > 0) kill_and_wait(std::exchange(share->child, -1));
  }
  starts.clear();
}

std::optional<fs::path> find_tor(const TorLookup& lookup) {
  const std::string configured(trim_blank(lookup.configured));
  if (!configured.empty() && is_file(configured)) return fs::path(configured);
  if (lookup.env_tor && !trim_blank(*lookup.env_tor).empty() && is_file(*lookup.env_tor)) return fs::path(*lookup.env_tor);
  if (!lookup.data_dir.empty() && is_file(lookup.data_dir / "tor" / "tor")) return lookup.data_dir / "tor" / "tor";
  if (lookup.env_path) {
    std::string_view rest = *lookup.env_path;
    while (true) {
      const auto colon = rest.find(':');
      // With no colon left, substr(0, npos) is the whole rest, so the last entry is tested too. An
      // empty entry, as in "/usr/bin::/bin", is not absolute and is passed over.
      const fs::path dir(std::string(rest.substr(0, colon)));
      if (dir.is_absolute() && is_file(dir / "tor")) return dir / "tor";
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return std::nullopt;
}

// An empty string and none differ here: " de " gives "DE", blank text gives "" for any country,
// and "D1" or "DEU" gives none.
std::optional<std::string> normalize_tor_country(std::string_view text) {
  std::string code = ascii_upper(trim_blank(text));
  if (code.empty()) return code;
  if (code.size() != 2 || code[0] < 'A' || code[0] > 'Z' || code[1] < 'A' || code[1] > 'Z') return std::nullopt;
  return code;
}

std::string write_torrc(const TorrcInput& in) {
  std::string out;
  out += "SocksPort 127.0.0.1:" + std::to_string(in.socks_port) + "\n";
  out += "ControlPort 127.0.0.1:" + std::to_string(in.control_port) + "\n";
  out += "CookieAuthentication 1\n";
  out += "ClientOnly 1\n";
  out += "SafeLogging 1\n";
  if (in.private_session) out += "AvoidDiskWrites 1\n";
  out += "DataDirectory \"" + path_text(in.data_dir) + "\"\n";
  out += "Log notice file " + path_text(in.log_file) + "\n";
  if (in.geoip) out += "GeoIPFile " + path_text(*in.geoip) + "\n";
  if (in.geoip6) out += "GeoIPv6File " + path_text(*in.geoip6) + "\n";
  if (in.owner_pid > 0) out += "__OwningControllerProcess " + std::to_string(in.owner_pid) + "\n";
  // A code that does not check gives the same torrc as no country at all, which is why
  // start_tor_process refuses it beforehand.
  if (auto country = normalize_tor_country(in.country); country && !country->empty()) {
    out += "ExitNodes {" + *country + "}\n";
    out += "StrictNodes 1\n";
  }
  return out;
}

std::optional<std::string> https_proxy_value(std::string_view text) {
  const std::string value(trim_blank(text));
  if (value.empty()) return std::nullopt;
  // A line feed inside the value would start a new line in the torrc. The loop variable is
  // unsigned so that bytes from 0x80 up do not turn negative and fail the test.
  for (unsigned char c : value)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  const auto colon = value.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string_view port = std::string_view(value).substr(colon + 1);
  if (port.empty() || port.find_first_of(" \t") != std::string_view::npos || !parse_port_text(port)) return std::nullopt;
  return value;
}

std::string read_log_tail(const fs::path& path) {
  const std::string text = read_text(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trim_blank(line).empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  std::string out;
  const std::size_t from = lines.size() > 8 ? lines.size() - 8 : 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!out.empty()) out += '\n';
    out += lines[i];
  }
  return out;
}

std::uint64_t bootstrap_limit(const std::optional<std::string>& env_value) {
  if (!env_value) return 90;
  std::string_view v = *env_value;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  // 19 digits reach at most 9999999999999999999, which fits in 64 bits, so the loop below cannot
  // overflow. "+30" gives 30 and "0" gives 0, while " 30" falls back to 90 because nothing is
  // trimmed.
  if (v.empty() || v.size() > 19) return 90;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 90;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::expected<TorProcess, std::string> start_tor_process(const TorStartRequest& request) {
  // Checked before anything is created on disk or started.
  const auto country = normalize_tor_country(request.country);
  if (!country) return std::unexpected(std::string("Страна Tor должна быть двухбуквенным кодом, например DE или US."));
  std::error_code ec;
  fs::create_directories(request.data_dir, ec);
  if (ec) return std::unexpected("Не удалось создать каталог Tor: " + ec.message());
  const auto socks = free_loopback_port();
  if (!socks) return std::unexpected("Не удалось выбрать порт Tor: " + socks.error());
  const auto control = free_loopback_port();
  if (!control) return std::unexpected("Не удалось выбрать порт управления Tor: " + control.error());
  const fs::path log = request.data_dir / "tor.log";
  // A log left from an earlier run could already hold "Bootstrapped 100%" and make the new start
  // look connected at once.
  fs::remove(log, ec);
  const auto [geoip, geoip6] = find_geoip(request.program);
  std::string torrc = write_torrc({*socks, *control, request.data_dir, log, *country, geoip, geoip6,
                                   request.private_session, request.owner_pid});
  if (request.https_proxy) {
    if (auto proxy = https_proxy_value(*request.https_proxy)) torrc += "HTTPSProxy " + *proxy + "\n";
  }
  const fs::path torrc_path = request.data_dir / "torrc";
  {
    std::ofstream out(torrc_path, std::ios::binary | std::ios::trunc);
    out << torrc;
    // Pushes the buffered text out, so that a failed write shows in the stream state tested next.
    // The enclosing block closes the file before Tor reads it.
    out.flush();
    if (!out) return std::unexpected("Не удалось записать torrc: " + std::string(std::strerror(errno)));
  }
  const auto pid = spawn(request.program, torrc_path);
  if (!pid) return std::unexpected(pid.error());
  // From here on the child has an owner, so leaving this function without returning process ends
  // it.
  TorProcess process(*pid, *socks, request.data_dir, request.private_session);

  const auto started = std::chrono::steady_clock::now();
  while (true) {
    if (request.cancelled && request.cancelled->load()) {
      process.end();
      return std::unexpected(std::string(text_tor_cancelled));
    }
    if (const auto code = process.exit_code()) {
      // The text is built before end(), because the log lies in the folder that end() may remove.
      std::string text = "tor завершился с кодом exit code: " + std::to_string(*code) + ". " + tail_or_empty(log);
      process.end();  // the private session's folder goes with it
      return std::unexpected(std::move(text));
    }
    if (read_text(log).find("Bootstrapped 100%") != std::string::npos) return process;
    // Cut down to whole seconds: with a limit of 90, 89.9 s counts as 89 and the loop goes on. The
    // log is searched before this test, so a connection seen on the last pass still counts.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (static_cast<std::uint64_t>(elapsed.count()) >= request.limit_secs) {
      process.end();
      return std::unexpected("Tor не подключился за " + std::to_string(request.limit_secs) + " секунд. " +
                             tail_or_empty(log));
    }
    std::this_thread::sleep_for(request.poll);
  }
}

}  // namespace lumra::vpn::tor
