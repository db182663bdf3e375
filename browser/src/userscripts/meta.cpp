/*
 * Reads the comment header at the top of a userscript into a ScriptMeta. parse_userscript_meta
 * walks the lines between the two header marks; read_line splits each into key, language tag and
 * value, and apply_key stores the value. Once the lines are read, finish derives the id, caps long
 * texts and adds warnings, and it does so for code without a header too. There is no error result:
 * a line that cannot be used is skipped. The text helpers at the end also serve other code and
 * keep no state.
 */
#include "userscripts/meta.hpp"

#include <algorithm>
#include <iterator>

#include "base/crypto_hash.hpp"
#include "base/text.hpp"

namespace lumra::userscripts {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view strip_line(std::string_view line) {
  line = base::trim(line);
  while (line.starts_with("//")) line.remove_prefix(2);
  while (line.starts_with("/*")) line.remove_prefix(2);
  while (line.ends_with("*/")) line.remove_suffix(2);
  return base::trim(line);
}

// Two ASCII letters, then parts of a hyphen and 2 to 8 letters or digits.
bool valid_language_tag(std::string_view tag) {
  // "en", "pt-BR" and "zh-Hant-TW" pass; "eng" fails because its third character is not a hyphen,
  // and "en-" because the part after it is empty.
  if (tag.size() < 2 || !base::is_ascii_alpha(tag[0]) || !base::is_ascii_alpha(tag[1])) return false;
  std::size_t i = 2;
  while (i < tag.size()) {
    if (tag[i] != '-') return false;
    std::size_t j = i + 1;
    while (j < tag.size() && base::is_ascii_alnum(tag[j])) ++j;
    const std::size_t len = j - i - 1;
    if (len < 2 || len > 8) return false;
    i = j;
  }
  return true;
}

// Splits at the first white-space character: (before, after), both raw.
std::pair<std::string_view, std::string_view> split_at_white(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t n = white_space_at(text, i)) return {text.substr(0, i), text.substr(i + n)};
  }
  return {text, {}};
}

// Repeated list keys add up, while for a single-value key the last line wins.
void append_items(std::vector<std::string>& out, std::string_view value) {
  std::ranges::move(split_meta_list(value), std::back_inserter(out));
}

void apply_key(ScriptMeta& m, std::string_view key, std::string_view tag, std::string_view value) {
  const std::string v(value);
  if (key == "name") {
    (tag.empty() ? m.name : m.names[std::string(tag)]) = v;
  } else if (key == "description") {
    (tag.empty() ? m.description : m.descriptions[std::string(tag)]) = v;
  } else if (key == "namespace") {
    m.namespace_ = v;
  } else if (key == "version") {
    m.version = v;
  } else if (key == "author") {
    m.author = v;
  } else if (key == "icon") {
    m.icon = v;
  } else if (key == "license") {
    m.license = v;
  } else if (key == "homepageurl") {
    m.homepage = v;
  } else if (key == "supporturl") {
    m.support = v;
  } else if (key == "updateurl") {
    m.update_url = v;
  } else if (key == "downloadurl") {
    m.download_url = v;
  } else if (key == "match") {
    append_items(m.matches, value);
  } else if (key == "include") {
    append_items(m.includes, value);
  } else if (key == "exclude") {
    append_items(m.excludes, value);
  } else if (key == "exclude-match") {
    append_items(m.exclude_matches, value);
  } else if (key == "grant") {
    append_items(m.grants, value);
  } else if (key == "connect") {
    append_items(m.connects, value);
  } else if (key == "require") {
    auto [url, sha] = parse_sha256_fragment(value);
    m.requires_.push_back({.url = std::move(url), .sha256 = std::move(sha)});
  } else if (key == "resource") {
    // The value is a name, white space, then an address with an optional hash. A line without
    // either name or address is dropped.
    auto [name, rest] = split_at_white(value);
    auto [url, sha] = parse_sha256_fragment(base::trim(rest));
    if (!name.empty() && !url.empty())
      m.resources.push_back({.name = std::string(name), .url = std::move(url), .sha256 = std::move(sha)});
  } else if (key == "run-at") {
    m.run_at = base::to_ascii_lower(value);
  }
}

void read_line(ScriptMeta& m, std::string_view stripped) {
  if (!stripped.starts_with('@')) return;
  auto [raw_key, raw_value] = split_at_white(stripped.substr(1));
  std::string_view key = base::trim(raw_key);
  const std::string_view value = base::trim(raw_value);
  // This key carries no value, so it has to be handled before the test that drops empty ones.
  if (key.size() == 8 && base::equals_ignore_ascii_case(key, "noframes")) {
    m.noframes = true;
    return;
  }
  // An empty value does not clear what an earlier line set.
  if (value.empty()) return;
  std::string_view tag;
  // "name:pt-BR" becomes key "name" with tag "pt-BR". Keys other than name and description ignore
  // a valid tag, so "match:en" acts as "match".
  if (const auto colon = key.find(':'); colon != std::string_view::npos) {
    if (!valid_language_tag(key.substr(colon + 1))) return;  // the whole key matches nothing
    tag = key.substr(colon + 1);
    key = key.substr(0, colon);
  }
  apply_key(m, key, tag, value);
}

// A text never has more characters than bytes, so the byte test skips the ones that surely fit.
// The cut counts characters so that none is split.
void cut_to(std::string& text, std::size_t max_chars) {
  if (text.size() > max_chars) text.resize(base::utf8_prefix(text, max_chars).size());
}

// The map is sorted by tag, so the tags last in that order go first, wherever they stood in the
// header.
void cap_translations(std::map<std::string, std::string>& texts, std::size_t max_chars) {
  while (texts.size() > kMetaLanguages) texts.erase(std::prev(texts.end()));
  for (auto& [tag, text] : texts) cut_to(text, max_chars);
}

void cap_texts(ScriptMeta& m) {
  for (std::string* text : {&m.name, &m.namespace_, &m.version, &m.author, &m.license}) cut_to(*text, kMetaShortChars);
  cut_to(m.description, kMetaDescriptionChars);
  cap_translations(m.names, kMetaShortChars);
  cap_translations(m.descriptions, kMetaDescriptionChars);
  // A shortened address would lead somewhere else, so one that is too long is dropped whole.
  for (std::string* address : {&m.icon, &m.homepage, &m.support, &m.update_url, &m.download_url}) {
    if (address->size() > kMetaAddressBytes) address->clear();
  }
}

// The order matters: the id is hashed from the full name and namespace before cap_texts shortens
// them, so two long names that differ only past the limit keep different ids.
void finish(ScriptMeta& m) {
  if (!m.name.empty()) {
    // The id depends on namespace and name alone, so a new version or changed code keeps it. The
    // newline separates the two: "a" with "bc" and "ab" with "c" give different ids.
    m.id = sha256_hex(m.namespace_ + "\n" + m.name).substr(0, 16);
    if (m.matches.empty() && m.includes.empty()) m.warnings.emplace_back(warning::no_patterns);
  } else {
    // Without a name the file name stands in, and the script runs on every http(s) page from the
    // start, replacing any patterns that were read. "Foo.js" is shown as "Foo", and since the hash
    // takes the lower-cased file name, "foo.js" has the same id.
    std::string_view name = m.file;
    while (name.ends_with(".js")) name.remove_suffix(3);
    m.name = std::string(name);
    m.id = "legacy-" + sha256_hex(base::to_ascii_lower(m.file)).substr(0, 12);
    m.matches = {"*://*/*"};
    m.run_at = "document-start";
    m.legacy = true;
  }
  cap_texts(m);
  // A single "none" overrides all other grants, whatever their order.
  if (std::ranges::any_of(m.grants, [](const std::string& g) { return base::equals_ignore_ascii_case(g, "none"); }))
    m.grants.clear();
  static constexpr std::string_view kRunAt[] = {"document-start", "document-end", "document-idle", "document-body"};
  if (std::ranges::find(kRunAt, m.run_at) == std::end(kRunAt)) {
    // cap_texts leaves this field alone, so it is cut here before it goes into the warning;
    // afterwards the fallback replaces it.
    cut_to(m.run_at, kMetaShortChars);
    m.warnings.push_back(std::string(warning::unknown_run_at) + m.run_at + ".");
    m.run_at = "document-idle";
  }
  if (std::ranges::any_of(m.matches, [](const std::string& p) { return p == "*://*/*" || p == "<all_urls>"; }))
    m.warnings.emplace_back(warning::all_sites);
  if (std::ranges::find(m.connects, "*") != m.connects.end()) m.warnings.emplace_back(warning::connect_any);
  // Warnings are added per require, so two without a hash give the same text twice.
  for (const ScriptRequire& r : m.requires_) {
    if (!r.url.starts_with("https://")) m.warnings.emplace_back(warning::require_https);
    if (r.sha256.empty()) m.warnings.emplace_back(warning::require_no_hash);
  }
}

}  // namespace

// Returns the byte length of the white-space character starting at `i`, or 0. Callers may step
// byte by byte: the lead bytes tested here never occur inside another UTF-8 character.
std::size_t white_space_at(std::string_view t, std::size_t i) {
  // Reads past the end give 0, so a sequence cut off by the end of the text does not match.
  const auto b = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u; };
  const unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D)) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// A comma and white space both separate, and empty pieces are skipped. For "a, b" the first call
// returns "a" and leaves `pos` at 2; the next finds an empty piece before the space, moves to 3
// and returns "b". Start with `pos` at 0 and pass it back unchanged.
std::optional<std::string> next_list_token(std::string_view value, std::size_t& pos) {
  while (pos < value.size()) {
    std::size_t end = pos;
    std::size_t sep = 0;
    while (end < value.size()) {
      if (value[end] == ',') {
        sep = 1;
        break;
      }
      if ((sep = white_space_at(value, end))) break;
      ++end;
    }
    const std::string_view piece = base::trim(value.substr(pos, end - pos));
    pos = end + sep;
    if (!piece.empty()) return std::string(piece);
  }
  return std::nullopt;
}

std::vector<std::string> split_meta_list(std::string_view value) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  while (auto item = next_list_token(value, pos)) items.push_back(std::move(*item));
  return items;
}

std::pair<std::string, std::string> parse_sha256_fragment(std::string_view value) {
  value = base::trim(value);
  const std::size_t p = base::to_ascii_lower(value).find("#sha256=");
  if (p == std::string::npos) return {std::string(value), {}};
  return {std::string(value.substr(0, p)), base::to_ascii_lower(base::trim(value.substr(p + 8)))};
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  // The high half of each byte comes first, the usual order of a written hash; 32 bytes give 64
  // digits.
  for (const std::uint8_t byte : base::sha256(bytes)) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

ScriptMeta parse_userscript_meta(std::string_view code, std::string_view file, bool enabled) {
  ScriptMeta m;
  m.file = std::string(file);
  m.enabled = enabled;
  while (code.starts_with(kBom)) code.remove_prefix(kBom.size());
  bool inside = false;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t end = code.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = code.substr(start);
      // Setting `end` to the size puts `start` one past it below, which ends the loop after a last
      // line without a newline.
      end = code.size();
    } else {
      line = code.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    start = end + 1;
    const std::string_view stripped = strip_line(line);
    // The closing mark has a slash after its equals signs, so it does not contain the opening one
    // and cannot be taken for it.
    if (stripped.find("==UserScript==") != std::string_view::npos) {
      inside = true;
      continue;
    }
    if (stripped.find("==/UserScript==") != std::string_view::npos) break;
    if (!inside) continue;
    // Keeps the line as written, comment marks included and without its carriage return; the two
    // mark lines are not part of it.
    m.header.append(line);
    m.header.push_back('\n');
    read_line(m, stripped);
  }
  finish(m);
  return m;
}

}  // namespace lumra::userscripts
