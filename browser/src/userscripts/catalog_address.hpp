#pragma once

// Installing a userscript from its address: the download with its limits,
// the file name the script gets, what the confirmation page needs to know
// (metadata, the installed version and its code) and the install on the
// user's confirmation.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "userscripts/catalog_pages.hpp"
#include "userscripts/store.hpp"

namespace lumra::userscripts {

inline constexpr std::size_t kAddressScriptLimit = 8'388'608;

// The script at `url` (http or https), checked for size, UTF-8 and its
// metadata block; else the Russian failure text the page shows.
[[nodiscard]] std::expected<std::string, std::string> fetch_userscript(std::string_view url);

// The file name for a script name (or, without one, the last segment of
// its address): a stem of letters, digits and single hyphens, ".user.js".
[[nodiscard]] std::string install_file_name(std::string_view name, std::string_view url);
// `file` when no file of that name is in `dir`, else the first free
// "<stem>-<n>.user.js" for n = 2..999, else "<stem>-<now>.user.js".
[[nodiscard]] std::string free_install_file(const std::filesystem::path& dir, std::string_view file,
                                            std::uint64_t now);

// Fills the record from the downloaded code: its metadata (file, source
// and update address), the installed version and that version's code.
[[nodiscard]] std::expected<void, std::string> prepare_address_install(PendingInstall& record, std::string code,
                                                                       const ScriptStore& store, std::uint64_t now);
// The install on confirmation; an update that asks for new rights needs
// `grow`.
[[nodiscard]] std::expected<ScriptMeta, std::string> install_from_page(const PendingInstall& record, bool grow,
                                                                       ScriptStore& store);

}  // namespace lumra::userscripts
