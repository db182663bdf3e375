/*
 * Picks the data directory from the environment, brings over data of older folders when nothing is
 * at its path yet, and creates it for its owner alone. The migration has to run before the
 * creation, because the missing directory is what triggers it. File-system errors land in local
 * error codes, so a copy that fails partway still lets the caller have its path.
 */
#include "storage/data_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace lumra::storage {
namespace fs = std::filesystem;
namespace {

// Looks at the entry itself, so a dangling link counts as existing. At the data directory's path
// such a link therefore stops the migration.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool is_plain_directory(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool is_absolute_value(const std::optional<std::string>& value) {
  return value && !value->empty() && fs::path(*value).is_absolute();
}

// A legacy item copied into the new data directory: a folder gives the
// files of its first level (subfolders are not copied); a file is copied
// only when the target does not exist yet.
void copy_legacy_item(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  if (is_plain_directory(source)) {
    create_private_dirs(target);
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entry_ec;
      // Links inside the folder are skipped as well, unlike in copy_dir_recursive, which recreates
      // them.
      if (it->symlink_status(entry_ec).type() != fs::file_type::regular) continue;
      // The entry has its own error code: the loop stops on `ec`, and one file that cannot be
      // copied must not end it.
      fs::copy_file(it->path(), target / it->path().filename(), fs::copy_options::overwrite_existing, entry_ec);
    }
    return;
  }
  if (exists_no_follow(source) && !exists_no_follow(target)) fs::copy_file(source, target, ec);
}

}  // namespace

fs::path data_dir_base(const base::EnvConfig& env) {
  // A relative value is accepted here, so "d" gives d/Lumra under the working directory, while a
  // relative $XDG_DATA_HOME is passed over for the next choice.
  if (env.lumra_data_dir && !env.lumra_data_dir->empty()) return fs::path(*env.lumra_data_dir);
  if (is_absolute_value(env.xdg_data_home)) return fs::path(*env.xdg_data_home);
  if (env.home && !env.home->empty()) return fs::path(*env.home) / ".local" / "share";
  return fs::path(".");
}

fs::path data_dir_path(const base::EnvConfig& env) { return data_dir_base(env) / kDataDirName; }

fs::path resolve_data_dir(const base::EnvConfig& env) {
  const fs::path base = data_dir_base(env);
  const fs::path dir = base / kDataDirName;
  if (!exists_no_follow(dir)) migrate_legacy_data(base, dir);
  create_private_dirs(dir);
  return dir;
}

fs::path resolve_data_dir() { return resolve_data_dir(base::process_env()); }

void migrate_legacy_data(const fs::path& base, const fs::path& data_dir) {
  std::error_code ec;
  const fs::path moved = base / kLegacyMovedName;
  if (exists_no_follow(moved)) {
    // A rename cannot cross file systems; the copy covers that case and leaves the source where it
    // is. Either way the function returns, so the folders below are not merged in.
    fs::rename(moved, data_dir, ec);
    if (ec) copy_dir_recursive(moved, data_dir);
    return;
  }
  // The array's order is the priority. The first folder found ends the search, even when it holds
  // none of the items.
  for (std::string_view name : kLegacyCopiedNames) {
    const fs::path legacy = base / name;
    if (!exists_no_follow(legacy)) continue;
    create_private_dirs(data_dir);
    for (std::string_view item : kLegacyCopiedItems) copy_legacy_item(legacy / item, data_dir / item);
    return;
  }
}

void copy_dir_recursive(const fs::path& source, const fs::path& target) {
  create_private_dirs(target);
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    const fs::path destination = target / it->path().filename();
    // The type is that of the entry, not of a link's target, so the recursion enters real folders
    // only and cannot circle through links.
    switch (it->symlink_status(entry_ec).type()) {
      case fs::file_type::directory:
        copy_dir_recursive(it->path(), destination);
        break;
      case fs::file_type::symlink:
        // copy_symlink fails on an existing name, so an old file or link there is removed first.
        fs::remove(destination, entry_ec);
        fs::copy_symlink(it->path(), destination, entry_ec);
        break;
      case fs::file_type::regular:
        fs::copy_file(it->path(), destination, fs::copy_options::overwrite_existing, entry_ec);
        break;
      default:
        break;  // sockets, pipes and devices are not data
    }
  }
}

bool create_private_dirs(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::path partial;
  for (const fs::path& part : dir) {
    partial /= part;
    // Neither the root nor the empty part after a trailing slash names a folder to make: "/a/b/"
    // leads to mkdir for "/a" and "/a/b" only.
    if (part.empty() || partial == partial.root_path()) continue;
    // EEXIST is normal for parents already there or just made by another process. It is also what
    // a plain file at that name gives, so the final is_directory decides the result.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(dir, ec);
}

fs::path system_temp_dir(const base::EnvConfig& env) {
  if (is_absolute_value(env.tmpdir)) return fs::path(*env.tmpdir);
  return fs::path("/tmp");
}

}  // namespace lumra::storage
