/*
 * Moves rule records between the disk and the process cell. A load goes through read_verified,
 * which gives either the rules or a failure with or without a text, and load_rules_file uses that
 * difference to decide whether to set the file aside. save_rules stamps the hash that the next
 * load checks, so a record saved here can be told from one changed later.
 */
#include "adblock/rules/rules_file.hpp"

#include <system_error>

#include "adblock/rules/rules_cell.hpp"
#include "base/atomic_file.hpp"
#include "base/bounded_file.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "storage/data_dir.hpp"

namespace lumra::adblock {
namespace {

// The rules of the file, or why it holds none usable (nothing when missing).
std::expected<Rules, std::optional<std::string>> read_verified(const std::filesystem::path& file) {
  // A link in place of the rules file could feed the blocker anything.
  auto text = base::read_bounded_file(file, base::kSmallFileMaxBytes, base::LinkPolicy::refuse);
  if (!text) {
    // A missing file gives an empty optional, the plain case of a first start; the other failures
    // carry a text.
    if (text.error().kind == base::FileReadFailure::Kind::missing) return std::unexpected(std::nullopt);
    return std::unexpected(text.error().message);
  }
  if (!base::is_valid_utf8(*text)) return std::unexpected("не UTF-8");
  auto rules = parse_rules(*text);
  if (!rules) return std::unexpected(std::move(rules.error()));
  if (!verify_rules_hash(*rules)) return std::unexpected("контрольная сумма не сходится");
  return std::move(*rules);
}

}  // namespace

std::filesystem::path rules_file_path(const std::filesystem::path& data_dir) { return data_dir / kRulesFileName; }

std::filesystem::path rules_file_path() { return rules_file_path(storage::resolve_data_dir()); }

std::expected<void, std::string> save_rules(const Rules& rules, const std::filesystem::path& file) {
  Rules stamped = rules;
  stamped.sha256 = rules_hash(rules);
  // The result is dropped because a folder that is still missing shows up as a failed write below.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  return base::write_file_atomic(file, rules_file_text(stamped),
                                 base::AtomicWriteOptions{}.with_temp_name(base::TempName::append));
}

std::expected<void, std::string> save_rules(const Rules& rules) { return save_rules(rules, rules_file_path()); }

Rules load_rules_file(const std::filesystem::path& file) {
  auto read = read_verified(file);
  if (read) return std::move(*read);
  // Set aside, not overwritten by the built-in set saved below.
  if (read.error()) (void)base::set_aside_logged(file, "adblock: файл правил повреждён, использую встроенные (" + *read.error() + ")");
  Rules rules = builtin_rules();
  // save_rules stamps its own copy, so the record that goes back to the caller needs its hash set
  // here.
  rules.sha256 = rules_hash(rules);
  (void)save_rules(rules, file);
  return rules;
}

Rules load_rules_at_startup(const std::filesystem::path& file) {
  Rules rules = load_rules_file(file);
  (void)current_rules_cell().replace(rules);
  return rules;
}

}  // namespace lumra::adblock
