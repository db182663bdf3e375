#pragma once

// The pages a tab shows while a userscript is installed from its address:
// loading, confirmation (with rights, new rights of an update and a line
// diff of its code), failure and success. Every value from the script, the
// address or an error is escaped before it enters a page; the pages answer
// through window.ipc with the page's token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "userscripts/meta.hpp"

namespace lumra::userscripts {

enum class InstallPhase : std::uint8_t { downloading = 0, ready = 1, failed = 2, installed = 3 };

// One install page and what it has learned so far.
struct PendingInstall {
  std::string token{};
  std::string url{};
  std::string back_url{};
  std::string code{};
  std::string old_code{};
  std::string error{};
  std::optional<ScriptMeta> meta{};
  std::optional<ScriptMeta> existing{};
  std::uint64_t tab = 0;
  InstallPhase phase = InstallPhase::downloading;
};

using base::html_escape;
[[nodiscard]] std::string js_string_literal(std::string_view text);

// "Новые сайты: a, b" and the like; empty when the update asks for nothing new.
[[nodiscard]] std::vector<std::string> permission_diff(const ScriptMeta& installed, const ScriptMeta& update);
void collect_new_entries(std::string_view label, const std::vector<std::string>& old_list,
                         const std::vector<std::string>& new_list, std::vector<std::string>& out);
[[nodiscard]] std::string html_list_block(std::string_view title, const std::vector<std::string>& items);
// "1023 Б", "1 КБ", "1.0 МБ".
[[nodiscard]] std::string format_code_size(std::size_t bytes);
// The code-changes block of an update (empty when there is no old code).
[[nodiscard]] std::string code_diff_block(std::string_view old_code, std::string_view new_code);

[[nodiscard]] std::string build_install_loading_page(std::string_view token, std::string_view url, bool light);
[[nodiscard]] std::string build_install_result_page(std::string_view token, std::string_view url,
                                                    std::string_view error, bool light);
[[nodiscard]] std::string build_install_page(const PendingInstall& record, bool light);

}  // namespace lumra::userscripts
