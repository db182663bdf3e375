/*
 * Starts child processes with posix_spawn and translates how they ended. launch turns the options
 * into a program path, argument and environment arrays and an optional output pipe, then records
 * the child's descriptors and signal state in a SpawnSetup before spawning. On success the caller
 * holds the pid, still to be reaped, and the read end of the pipe, still to be closed.
 * status_from_wait decodes the word waitpid yields for such a child.
 */
#include "platform/system/child_launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "platform/system/program_path.hpp"

extern char** environ;

namespace lumra::platform::system::detail {

namespace {

// An absolute path is returned without looking at the disk, so a missing file only shows up as a
// posix_spawn error. A bare name is searched on PATH.
std::expected<std::filesystem::path, std::string> resolve_program(const std::filesystem::path& program) {
  const std::string& text = program.native();
  if (text.empty()) return std::unexpected("no program given");
  if (program.is_absolute()) return program;
  // "bin/tool" or "./tool" would depend on the current folder.
  if (text.find('/') != std::string::npos) return std::unexpected("program path is relative: " + text);
  if (auto found = find_program_on_path(text)) return *found;
  return std::unexpected(text + " not found on PATH");
}

// Starts from our own environment and applies the overrides: a value sets the name, an empty
// optional removes it. With A=1 and B=2 inherited, the overrides A=none and B=3 give just "B=3".
std::vector<std::string> child_environment(const SpawnOptions& options) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view line(*entry);
    // Only the first '=' separates, so a value may itself contain '='.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    values.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      values[name] = *value;
    } else {
      values.erase(name);
    }
  }
  std::vector<std::string> lines;
  lines.reserve(values.size());
  for (const auto& [name, value] : values) lines.push_back(name + "=" + value);
  return lines;
}

// The result points into `texts`, which must stay alive and unchanged until the spawn is done. The
// extra slot holds the null pointer that ends argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// C strings end at the first NUL, so such a text would reach the child cut short. A '=' inside a
// name would move the split between name and value.
bool has_nul(const SpawnOptions& options) {
  auto bad = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  for (const auto& arg : options.args) {
    if (bad(arg)) return true;
  }
  for (const auto& [name, value] : options.env) {
    if (bad(name) || name.find('=') != std::string::npos || (value && bad(*value))) return true;
  }
  return false;
}

// Owns the spawn attributes and file actions for one launch.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would make the destructor destroy the same attributes twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void set_up(SpawnSetup& setup, const SpawnOptions& options, Output output, int write_fd, bool new_session) {
  // File actions run in the child in the order they are added: write_fd must be duplicated onto 1
  // and 2 before everything from 3 up is closed.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (output == Output::none) {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, write_fd, 1);
  }
  if (output == Output::pipe_with_errors) {
    posix_spawn_file_actions_adddup2(&setup.actions, write_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Nothing of ours (sockets, databases, the other end of the pipe) leaks in.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir->c_str());

  // Blocked and ignored signals survive exec, so without this reset a child could inherit a
  // blocked SIGTERM and not react to it.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  // The mask, the default set and the new session take effect only through these flags.
  posix_spawnattr_setflags(&setup.attr, flags);
}

}  // namespace

std::expected<Launched, std::string> launch(const SpawnOptions& options, Output output, bool new_session) {
  auto program = resolve_program(options.program);
  if (!program) return std::unexpected(program.error());
  if (has_nul(options)) return std::unexpected("argument or environment holds a NUL character");

  std::vector<std::string> argv_texts{program->native()};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  int fds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of children that other threads start meanwhile; dup2 clears
  // it on the child's copies.
  if (output != Output::none && ::pipe2(fds, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  SpawnSetup setup;
  set_up(setup, options, output, fds[1], new_session);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  // While we hold a write end, a reader would never see end of file, even after the child has
  // exited.
  if (fds[1] >= 0) ::close(fds[1]);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    if (fds[0] >= 0) ::close(fds[0]);
    return std::unexpected(program->native() + ": " + std::strerror(rc));
  }
  return Launched{pid, fds[0]};
}

// A child that exited with 3 gives code 3 and no signal; one ended by SIGKILL gives signal 9 and
// no code.
ExitStatus status_from_wait(int word) {
  ExitStatus status;
  if (WIFEXITED(word)) status.code = WEXITSTATUS(word);
  if (WIFSIGNALED(word)) status.signal = WTERMSIG(word);
  return status;
}

}  // namespace lumra::platform::system::detail
