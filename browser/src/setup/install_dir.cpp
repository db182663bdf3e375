/*
 * Turns typed or recorded text into an install folder. Both routes trim the text, expand variables
 * and apply is_safe_install_dir; the typed route goes on to look at what is on disk, create the
 * folder and write a probe file. The checks run before the creation, so refused text leaves no new
 * folder behind.
 */
#include "setup/install_dir.hpp"

#include <unistd.h>

#include <cctype>
#include <fstream>

#include "setup/install_record.hpp"
#include "setup/manifest.hpp"

namespace lumra::setup {
namespace fs = std::filesystem;
namespace {

bool is_name_char(char c, bool first) {
  // The casts matter because the cctype functions are undefined for negative char values. A digit
  // cannot come first, so "$1" is not a name.
  return c == '_' || std::isalpha(static_cast<unsigned char>(c)) || (!first && std::isdigit(static_cast<unsigned char>(c)));
}

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  const auto from = text.find_first_not_of(blanks);
  if (from == std::string_view::npos) return {};
  const auto to = text.find_last_not_of(blanks);
  return text.substr(from, to - from + 1);
}

std::optional<std::string> lookup(const SetupEnv& env, std::string_view name) {
  // When a lookup function is set it answers for HOME as well; env.home is the fallback without
  // one.
  if (env.lookup) return env.lookup(name);
  if (name == "HOME") return env.home;
  return std::nullopt;
}

}  // namespace

std::string os_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string expand_env_vars(std::string_view text, const SetupEnv& env) {
  std::string out;
  std::size_t i = 0;
  // "~name" stays as typed. Resuming at 1 keeps the slash: with home "/home/u", "~/x" gives
  // "/home/u/x".
  if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
    if (env.home && !env.home->empty()) {
      out = *env.home;
      i = 1;
    }
  }
  while (i < text.size()) {
    const std::size_t dollar = text.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, dollar - i));
    std::size_t name_from = dollar + 1;
    std::size_t name_to = name_from;
    // Zero marks an unusable name, as in "${HOME" without its brace. A real end is at least 1,
    // because it lies past the '$'.
    std::size_t after = 0;
    if (name_from < text.size() && text[name_from] == '{') {
      const std::size_t close = text.find('}', name_from + 1);
      name_from += 1;
      name_to = close == std::string_view::npos ? name_from : close;
      after = close == std::string_view::npos ? 0 : close + 1;
    } else {
      while (name_to < text.size() && is_name_char(text[name_to], name_to == name_from)) ++name_to;
      after = name_to;
    }
    std::optional<std::string> value;
    if (after != 0 && name_to > name_from) value = lookup(env, text.substr(name_from, name_to - name_from));
    if (value) {
      out.append(*value);
      i = after;
    } else {
      // Puts out just the '$' and resumes behind it, so the name is copied as plain text and later
      // variables still expand.
      out.push_back('$');
      i = dollar + 1;
    }
  }
  return out;
}

bool path_within(const fs::path& a, const fs::path& b) {
  const fs::path na = a.lexically_normal();
  const fs::path nb = b.lexically_normal();
  auto ia = na.begin();
  // Whole names are compared, so "/opt/lumra2" does not lie in "/opt/lumra". Running out of `b`
  // first means `a` is inside it or equal.
  for (auto ib = nb.begin(); ib != nb.end(); ++ib) {
    if (ib->empty()) continue;  // the trailing "" of "dir/"
    while (ia != na.end() && ia->empty()) ++ia;
    if (ia == na.end() || *ia != *ib) return false;
    ++ia;
  }
  return true;
}

bool is_safe_install_dir(const fs::path& dir, const SetupEnv& env) {
  if (!dir.is_absolute()) return false;
  fs::path p = dir.lexically_normal();
  // Without this, "/opt/" would have "/opt" as its parent and slip past the test for a
  // grandparent.
  if (!p.has_filename()) p = p.parent_path();  // "a/b/" names "a/b"
  const fs::path parent = p.parent_path();
  if (p == p.root_path() || parent == p.root_path() || parent.empty()) return false;
  if (auto data = env.browser_data_dir()) {
    if (path_within(p, *data) || path_within(*data, p)) return false;
  }
  return true;
}

fs::path default_install_dir(const SetupEnv& env) {
  if (auto recorded = read_install_location(env)) {
    // The record is a file on disk, so its path goes through the same safety test as typed text;
    // on refusal the default base is used.
    fs::path path = expand_env_vars(trim(*recorded), env);
    if (is_safe_install_dir(path, env)) return path;
  }
  return env.default_install_base();
}

std::expected<fs::path, std::string> validate_install_dir(std::string_view typed, Language language,
                                                          const SetupEnv& env) {
  auto message = [&](Text which) { return std::unexpected(std::string(text(language, which))); };
  std::string_view t = trim(typed);
  // The size test keeps a lone quote from counting as both ends, which would make size() - 2 wrap
  // around.
  if (t.size() > 1 && t.front() == '"' && t.back() == '"') t = trim(t.substr(1, t.size() - 2));
  const std::string expanded = expand_env_vars(t, env);
  if (expanded.empty()) return message(Text::choose_folder);
  fs::path path(expanded);
  if (!path.is_absolute()) return message(Text::full_path);
  // Has to happen before lexically_normal, which would fold "a/../b" into "b" and hide the "..".
  for (const auto& part : path) {
    if (part == "..") return message(Text::no_dotdot);
  }
  path = path.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  if (!is_safe_install_dir(path, env)) return message(Text::dedicated_folder);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return message(Text::file_exists);
  // A folder with contents is accepted when it holds our manifest, which lets an install be
  // repeated in place. One that cannot be listed is treated as not empty.
  if (fs::is_directory(status) && !holds_our_manifest(path)) {
    fs::directory_iterator it(path, ec);
    if (ec || it != fs::directory_iterator()) return message(Text::not_empty);
  }
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(std::string(text(language, Text::cannot_create)) + os_error_text(ec));
  // The process id keeps two installers running at once from using the same probe file.
  const fs::path probe = path / (".lumra-write-test-" + std::to_string(::getpid()));
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "ok";
    out.flush();
    if (!out) {
      // The stream may fail without setting errno; EACCES then stands in, so the message does not
      // carry error 0.
      const std::error_code write_ec(errno ? errno : EACCES, std::generic_category());
      return std::unexpected(std::string(text(language, Text::no_write_access)) + os_error_text(write_ec));
    }
  }
  fs::remove(probe, ec);
  return path;
}

}  // namespace lumra::setup
