/*
 * Takes a userscript from a web address to an installed file in three steps. fetch_userscript
 * downloads the text and checks it, prepare_address_install parses it and fills a PendingInstall,
 * and install_from_page passes that record to the ScriptStore. The record carries all state
 * between the last two steps, so the code that gets installed is the code whose metadata was
 * parsed. An update that asks for more permissions stops at the last step until the caller passes
 * `grow`.
 */
#include "userscripts/catalog_address.hpp"

#include "base/atomic_file.hpp"
#include "base/http_client.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "userscripts/catalog_fetch.hpp"

namespace lumra::userscripts {

namespace {

constexpr std::string_view kTooLarge = "Скрипт слишком большой (больше 8 МБ).";

// One code point at `i` (moved past it); a broken byte reads as itself.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The top bits of the first byte give the length: 110 means two bytes, 1110 three and 11110
  // four. Anything else, a stray continuation byte included, counts as one.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. For D0 AF, D0 gives 0x10, and the loop makes (0x10 << 6) | 0x2F = U+042F.
  char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Letters and digits beyond ASCII: everything from U+00AA on except the
// Latin-1 signs and the general and CJK punctuation blocks.
bool keeps_non_ascii(char32_t cp) {
  if (cp < 0xAA) return false;
  // Keeps ª ² ³ µ ¹ º and the fractions ¼ ½ ¾; the other signs in this range separate words.
  if (cp <= 0xBF) return cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
                         (cp >= 0xBC && cp <= 0xBE);
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;
  if (cp >= 0x3000 && cp <= 0x303F) return false;
  if (cp >= 0xFE30 && cp <= 0xFE4F) return false;
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
  return !base::is_unicode_white_space(cp);
}

}  // namespace

std::expected<std::string, std::string> fetch_userscript(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return std::unexpected("Ссылка на скрипт должна начинаться с http:// или https://.");
  }
  base::HttpRequest request;
  request.url = std::string(url);
  request.user_agent = std::string(kCatalogUserAgent);
  request.timeout = std::chrono::seconds(30);
  request.max_body_bytes = kAddressScriptLimit;
  request.max_redirects = 5;
  // A script asked for over https comes over https: a redirect down to
  // plain http would let anyone on the way serve the code that is then
  // installed under the https host's name.
  request.https_only = url.starts_with("https://");
  auto response = base::http_fetch(request);
  if (!response) {
    if (response.error().kind == base::HttpErrorKind::too_large) return std::unexpected(std::string(kTooLarge));
    if (response.error().kind == base::HttpErrorKind::refused_scheme)
      return std::unexpected("Ссылка https перенаправила на http: скрипт не скачан.");
    return std::unexpected("Не удалось скачать скрипт: " + response.error().reason);
  }
  // Statuses below 400 go on to the content checks, where a body that is no script is turned away.
  if (response->status >= 400) return std::unexpected("Сервер ответил кодом " + std::to_string(response->status) + ".");
  if (response->body.size() > kAddressScriptLimit) return std::unexpected(std::string(kTooLarge));
  if (!base::is_valid_utf8(response->body)) return std::unexpected("Ответ не в кодировке UTF-8.");
  // Both markers must be present, which rejects an ordinary web page early. The metadata itself is
  // parsed later, in prepare_address_install.
  if (response->body.find("==UserScript==") == std::string::npos ||
      response->body.find("==/UserScript==") == std::string::npos) {
    return std::unexpected("По этой ссылке нет userscript: не найден блок ==UserScript==.");
  }
  return std::move(response->body);
}

// Builds a lower-case, hyphenated file name from the script's name, or from the last part of the
// address when the name is empty. "My Script (v2)!" becomes "my-script-v2.user.js".
std::string install_file_name(std::string_view name, std::string_view url) {
  std::string base_name(name);
  if (base_name.empty()) {
    const auto slash = url.rfind('/');
    base_name = slash == std::string_view::npos ? std::string("script") : std::string(url.substr(slash + 1));
  }
  std::string stem;
  bool gap = false;
  for (std::size_t i = 0; i < base_name.size();) {
    const std::size_t at = i;
    const char32_t cp = next_code_point(base_name, i);
    const bool ascii_kept = cp < 0x80 && base::is_ascii_alnum(static_cast<char>(cp));
    if (!ascii_kept && !keeps_non_ascii(cp)) {
      gap = true;
      continue;
    }
    // A run of dropped characters only sets `gap`, and the hyphen is written when a kept character
    // follows. So " (" yields one hyphen, and dropped characters at either end yield none.
    if (gap && !stem.empty()) {
      stem += '-';
    }
    gap = false;
    if (ascii_kept) {
      stem += base::ascii_lower(static_cast<char>(cp));
    } else {
      // Copies the original bytes, so letters beyond ASCII keep their case.
      stem.append(base_name, at, i - at);
    }
  }
  // The cut can land just after a hyphen, which is why trailing hyphens are stripped afterwards.
  stem = std::string(base::utf8_prefix(stem, 60));
  while (stem.ends_with('-')) stem.pop_back();
  // Reached by names with nothing to keep, such as "!!!".
  if (stem.empty()) stem = "script";
  return stem + ".user.js";
}

// Returns `file` itself when no such file exists in `dir`. Otherwise "a.user.js" is tried as
// "a-2.user.js", "a-3.user.js" and so on up to 999, after which `now` becomes the suffix.
std::string free_install_file(const std::filesystem::path& dir, std::string_view file, std::uint64_t now) {
  std::error_code ec;
  auto taken = [&](const std::string& name) { return std::filesystem::exists(dir / name, ec); };
  if (!taken(std::string(file))) return std::string(file);
  std::string_view stem = file;
  if (stem.ends_with(".user.js")) stem.remove_suffix(8);
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = std::string(stem) + "-" + std::to_string(n) + ".user.js";
    if (!taken(candidate)) return candidate;
  }
  return std::string(stem) + "-" + std::to_string(now) + ".user.js";
}

std::expected<void, std::string> prepare_address_install(PendingInstall& record, std::string code,
                                                         const ScriptStore& store, std::uint64_t now) {
  if (code.size() > kAddressScriptLimit) return std::unexpected(std::string(kTooLarge));
  // Parsed twice because the file name is made from the script's name: this pass runs under a
  // placeholder file name to get it, the next under the real one.
  const ScriptMeta first = parse_userscript_meta(code, "script.user.js", true);
  const std::string file = install_file_name(first.name, record.url);
  ScriptMeta meta = parse_userscript_meta(code, file, true);
  // The last point of failure. `record` has not been touched yet, so an error leaves it as it was.
  if (meta.id.empty()) return std::unexpected("В скрипте нет корректных метаданных @name/@namespace.");
  std::optional<ScriptMeta> existing;
  if (auto installed = store.find(meta.id)) existing = static_cast<ScriptMeta>(*installed);
  if (!existing) {
    meta.file = free_install_file(store.dir(), file, now);
    const auto host = base::host_of_url(record.url);
    meta.source = host && !host->empty() ? "url:" + *host : "url";
  } else {
    // An update keeps the installed file name, so it does not land beside the old script under a
    // new name, and a script that was switched off stays off.
    meta.file = existing->file;
    meta.enabled = existing->enabled;
    if (!existing->source.empty()) meta.source = existing->source;
  }
  if (meta.update_url.empty()) meta.update_url = record.url;
  // Cleared first, so when the old file cannot be read the record does not keep text from an
  // earlier preparation.
  record.old_code.clear();
  if (existing) {
    if (auto old = base::read_file(store.dir() / existing->file, kScriptFileMaxBytes); old && base::is_valid_utf8(*old)) {
      record.old_code = std::move(*old);
    }
  }
  // The moves wait until here because both parses needed `code` and reading the old file needed
  // `existing`.
  record.code = std::move(code);
  record.error.clear();
  record.meta = std::move(meta);
  record.existing = std::move(existing);
  record.phase = InstallPhase::ready;
  return {};
}

std::expected<ScriptMeta, std::string> install_from_page(const PendingInstall& record, bool grow, ScriptStore& store) {
  if (!record.meta) return std::unexpected("Скрипт ещё не скачан.");
  // A first install has nothing to compare with and passes without `grow`; so does an update whose
  // permission difference is empty.
  if (record.existing && !grow && !permission_diff(*record.existing, *record.meta).empty()) {
    return std::unexpected("Новая версия запрашивает дополнительные права. Подтверди их.");
  }
  const ScriptMeta& m = *record.meta;
  return store.install_script_code(record.code, m.file, m.source, m.update_url, m.enabled);
}

}  // namespace lumra::userscripts
