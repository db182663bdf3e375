#pragma once

// The installed scripts: every ".js" file of the userscripts folder, parsed
// and joined with its database row, in file-name order. The folder is the
// truth: a file without a row is a script, a row without a file is ignored.
// Install, enable and delete change the folder and the database and then
// reload the list; the list itself is only ever replaced whole.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "userscripts/meta.hpp"

namespace lumra::userscripts {

// A script file in the folder is read only up to the size a script from an
// address may have; a larger one is skipped with a log line.
inline constexpr std::size_t kScriptFileMaxBytes = 8'388'608;

struct InstalledScript : ScriptMeta {
  std::string code{};
};

// The next entry of the listing that is a ".js" file (links followed,
// folders skipped), or none at the end.
[[nodiscard]] std::optional<std::filesystem::path> next_js_file(std::filesystem::directory_iterator& it);

class ScriptStore {
 public:
  using Now = std::function<std::uint64_t()>;
  explicit ScriptStore(std::filesystem::path dir, Now now = {});

  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

  // A fresh list from the folder and the database; never fails, creates
  // the folder but not the database. The names of files skipped for their
  // size go to `too_large` when given.
  [[nodiscard]] std::vector<InstalledScript> load(std::vector<std::string>* too_large = nullptr) const;
  void reload();
  // The files the last reload skipped for their size.
  [[nodiscard]] std::vector<std::string> too_large_files() const;
  [[nodiscard]] std::optional<InstalledScript> find(std::string_view id) const;
  // The list as it stands; later reloads do not change it.
  [[nodiscard]] std::shared_ptr<const std::vector<InstalledScript>> snapshot() const;

  [[nodiscard]] std::expected<ScriptMeta, std::string> install_script_code(std::string_view code,
                                                                           std::string_view file,
                                                                           std::string_view source,
                                                                           std::string_view update_url, bool enabled);
  [[nodiscard]] std::expected<ScriptMeta, std::string> install_catalog_code(std::uint64_t catalog_id,
                                                                            std::string_view code,
                                                                            std::string_view file,
                                                                            std::string_view update_url);
  [[nodiscard]] std::expected<void, std::string> set_script_enabled(std::string_view id, bool enabled);
  [[nodiscard]] std::expected<void, std::string> delete_userscript(std::string_view id);

 private:
  [[nodiscard]] std::expected<void, std::string> save_script_row(const ScriptMeta& record) const;

  std::filesystem::path dir_;
  Now now_;
  mutable std::shared_mutex lock_;
  mutable std::shared_ptr<const std::vector<InstalledScript>> list_;
  std::vector<std::string> too_large_;
};

[[nodiscard]] std::string err_scripts_dir(std::string_view cause);
[[nodiscard]] std::string err_script_write(std::string_view cause);

}  // namespace lumra::userscripts
