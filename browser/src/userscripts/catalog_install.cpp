/*
 * Installs a catalog script in two steps with the user's decision between them.
 * prepare_catalog_install looks the entry up, downloads its code, reads the metadata and returns
 * all of it with a JSON prompt describing the rights asked for; it writes no file and has only a
 * const store. save_catalog_script then takes that code, file name and address, writes the file
 * and hands the code to the store. Nothing is kept here in between, so the caller holds the
 * PreparedInstall.
 */
#include "userscripts/catalog_install.hpp"

#include "base/atomic_file.hpp"
#include "userscripts/catalog_query.hpp"

namespace lumra::userscripts {

namespace {

// A quick test that turns away an HTML page sent in place of a script; parse_userscript_meta does
// the real reading.
bool has_header(std::string_view code) {
  return code.find("==UserScript==") != std::string_view::npos && code.find("==/UserScript==") != std::string_view::npos;
}

// The script's own metadata wins for name, author and description, and the catalog entry fills in
// where it is blank. The token stays empty in the prepare step.
nlohmann::json prompt_of(const CatalogScript& entry, const ScriptMeta& meta, const std::string& file,
                         std::size_t size, bool reinstall) {
  std::vector<std::string> requires_list, resources;
  for (const auto& r : meta.requires_) requires_list.push_back(r.url);
  for (const auto& r : meta.resources) resources.push_back(r.url);
  nlohmann::json permissions = {{"matches", meta.matches},     {"includes", meta.includes},
                                {"excludes", meta.excludes},   {"grants", meta.grants},
                                {"connects", meta.connects},   {"requires", requires_list},
                                {"resources", resources},      {"runAt", meta.run_at},
                                {"noframes", meta.noframes},   {"warnings", meta.warnings},
                                {"legacy", meta.legacy}};
  return {{"token", ""},
          {"catalogId", entry.id},
          {"name", meta.name.empty() ? entry.name : meta.name},
          {"version", meta.version},
          {"author", meta.author.empty() ? entry.author : meta.author},
          {"description", meta.description.empty() ? entry.description : meta.description},
          {"namespace", meta.namespace_},
          {"file", file},
          {"size", size},
          {"reinstall", reinstall},
          {"permissions", std::move(permissions)},
          {"pageUrl", entry.url},
          {"codeUrl", entry.code_url}};
}

}  // namespace

// The id in front keeps two scripts with the same slug in separate files.
std::string catalog_file_name(std::uint64_t id, std::string_view name) {
  return std::to_string(id) + "-" + script_file_slug(name) + ".user.js";
}

std::expected<PreparedInstall, std::string> prepare_catalog_install(const LiveCatalog& catalog, std::uint64_t id,
                                                                    const CatalogFetch& fetch,
                                                                    const ScriptStore& store) {
  // A copy of the entry, so a refresh that replaces it during the download does not affect this
  // install.
  auto entry = catalog.find(id);
  if (!entry) return std::unexpected("Скрипт не найден в каталоге.");
  if (entry->code_url.empty()) return std::unexpected("У скрипта нет прямой ссылки на код.");
  auto code = fetch(entry->code_url, kCatalogCodeLimit, 30);
  if (!code) return std::unexpected("Не удалось скачать код: " + code.error());
  if (!has_header(*code)) return std::unexpected("Greasy Fork вернул не userscript: нет блока ==UserScript==.");
  PreparedInstall prepared;
  prepared.catalog_id = id;
  prepared.file = catalog_file_name(id, entry->name);
  prepared.meta = parse_userscript_meta(*code, prepared.file, true);
  if (prepared.meta.id.empty()) return std::unexpected("В скрипте нет корректных метаданных @name/@namespace.");
  const auto installed = store.find(prepared.meta.id);
  // The same id from this very catalog entry is a reinstall. With any other source the install is
  // refused, so one script can't take the place of another that shares its id.
  if (installed && installed->source != "greasyfork:" + std::to_string(id)) {
    return std::unexpected(
        "Скрипт с таким же внутренним ID уже установлен из другого источника. Удалите старую версию вручную.");
  }
  // Must come before the code is moved out below, since the prompt needs its size.
  prepared.prompt = prompt_of(*entry, prepared.meta, prepared.file, code->size(), installed.has_value());
  prepared.code_url = entry->code_url;
  prepared.code = std::move(*code);
  return prepared;
}

std::expected<SavedCatalogScript, std::string> save_catalog_script(std::uint64_t id, std::string_view code,
                                                                   std::string_view file, std::string_view code_url,
                                                                   const std::filesystem::path& downloads,
                                                                   ScriptStore& store) {
  std::error_code ec;
  std::filesystem::create_directories(downloads, ec);
  const auto path = downloads / file;
  // Written before the store is asked: a failed write installs nothing, while a failed install
  // leaves the saved file in the folder.
  if (auto written = base::write_file_atomic(path, code); !written) {
    return std::unexpected("Не удалось сохранить файл: " + written.error());
  }
  auto installed = store.install_catalog_code(id, code, file, code_url);
  if (!installed) return std::unexpected(installed.error());
  return SavedCatalogScript{path.string(), installed->name};
}

}  // namespace lumra::userscripts
