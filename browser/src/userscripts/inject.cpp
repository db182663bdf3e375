/*
 * Decides which installed scripts go into web pages and builds the JavaScript that starts them
 * there. build_userscript_piece drops the scripts that cannot run, has script_runtime_json make a
 * JSON record of each one left, and puts one boot call with these records behind the runtime.
 * Tokens are derived from the secret each time and not stored, so whoever compares them later
 * needs the same secret. The only state kept between calls is the two ids of the music script,
 * each worked out on first use.
 */
#include "userscripts/inject.hpp"

#include <set>

#include "base/crypto_base64.hpp"
#include "base/text.hpp"
#include "userscripts/deps.hpp"
#include "userscripts/meta.hpp"
#include "userscripts/url_match.hpp"
#include "userscripts/values.hpp"

namespace lumra::userscripts {

std::string script_token(std::string_view secret, std::string_view script_id) {
  std::string input;
  input.reserve(secret.size() + 1 + script_id.size());
  input.append(secret).append("\n").append(script_id);
  return sha256_hex(input).substr(0, 32);
}

// Cannot equal a token of a script whose id parse_userscript_meta made: those ids are 16 hex
// digits or start with "legacy-", so none is "#dispatch".
std::string dispatch_secret(std::string_view secret) { return script_token(secret, "#dispatch"); }

namespace {

constexpr std::string_view kMusicScriptFile = "music-region.js";

// Empty code has no @name, so the parser takes its headerless branch and hashes the lower-cased
// file name into a "legacy-" id.
const std::string& legacy_music_script_id() {
  static const std::string id = parse_userscript_meta("", kMusicScriptFile, true).id;
  return id;
}

}  // namespace

// Runs the real parser on a minimal header, so a change to the id rule there carries over here.
// The result is the first 16 hex digits of the hash of "lumra-seed\nmusic-region"; a seeded file
// with another name or namespace would no longer be recognised.
const std::string& music_script_id() {
  // The name and namespace of the seeded file's header.
  static const std::string id =
      parse_userscript_meta("// ==UserScript==\n// @name music-region\n// @namespace lumra-seed\n// ==/UserScript==\n",
                            kMusicScriptFile, true)
          .id;
  return id;
}

bool is_music_script_id(std::string_view id) { return id == music_script_id() || id == legacy_music_script_id(); }

bool is_music_script(const InstalledScript& script) {
  return script.source == "file" && base::equals_ignore_ascii_case(script.file, kMusicScriptFile) &&
         is_music_script_id(script.id);
}

std::optional<std::string> next_cached_require(const std::filesystem::path& dir,
                                               const std::vector<ScriptRequire>& requires_, std::size_t& pos) {
  while (pos < requires_.size()) {
    // The position moves before the read, so an entry that is skipped is not tried again and the
    // loop ends.
    const auto& r = requires_[pos++];
    auto text = read_cached_dep(dir, DepKind::require, r.url, r.sha256);
    if (text && base::is_valid_utf8(*text)) return text;
  }
  return std::nullopt;
}

// Reads each require from the cache until one fails, so the cost grows with their size. A require
// with an empty address, as "#sha256=..." alone gives, keeps the script out.
bool script_goes_into_pages(const std::filesystem::path& dir, const InstalledScript& script) {
  if (!script.enabled) return false;
  for (const auto& r : script.requires_)
    if (r.url.empty() || !read_cached_dep(dir, DepKind::require, r.url, r.sha256)) return false;
  return true;
}

std::optional<std::string> waiting_for_requires(const std::filesystem::path& dir, const InstalledScript& script,
                                                bool fetching) {
  // Reports only the first require that is missing; `fetching` changes the wording, not the
  // outcome.
  for (const auto& r : script.requires_) {
    if (!r.url.empty() && read_cached_dep(dir, DepKind::require, r.url, r.sha256)) continue;
    if (fetching) return "Загружается @require " + r.url + ": скрипт запустится, когда файл придёт.";
    return "Не загружен @require " + r.url + ": скрипт не запускается, причина в журнале ошибок скрипта.";
  }
  return std::nullopt;
}

namespace {

nlohmann::json resources_json(const std::filesystem::path& dir, const std::vector<ScriptResource>& resources) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& r : resources) {
    auto bytes = read_cached_dep(dir, DepKind::resource, r.url, r.sha256);
    // A resource that is not cached is left out and, unlike a require, does not keep the script
    // from running.
    if (!bytes) continue;
    // JSON strings hold UTF-8, so other bytes travel as base64 under a different key, which tells
    // the reader which form it got. With two resources of one name the later one wins.
    if (base::is_valid_utf8(*bytes)) {
      out[r.name] = {{"text", std::move(*bytes)}};
    } else {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
      out[r.name] = {{"b64", base::base64_encode({data, bytes->size()})}};
    }
  }
  return out;
}

}  // namespace

nlohmann::json script_runtime_json(const std::filesystem::path& dir, const InstalledScript& s,
                                   std::string_view secret) {
  nlohmann::json requires_ = nlohmann::json::array();
  std::size_t pos = 0;
  while (auto text = next_cached_require(dir, s.requires_, pos)) requires_.push_back(std::move(*text));
  nlohmann::json values = load_gm_values(dir, s.id);
  // Stored values of any other JSON type are replaced, so "values" is an object in every record.
  if (!values.is_object()) values = nlohmann::json::object();
  return {
      {"id", s.id},
      {"token", script_token(secret, s.id)},
      {"name", s.name},
      {"names", s.names},
      {"namespace", s.namespace_},
      {"version", s.version},
      {"description", s.description},
      {"descriptions", s.descriptions},
      {"author", s.author},
      {"matches", s.matches},
      {"includes", s.includes},
      {"excludes", s.excludes},
      {"excludeMatches", s.exclude_matches},
      {"runAt", s.run_at},
      {"grants", s.grants},
      {"connects", s.connects},
      {"noframes", s.noframes},
      {"icon", s.icon},
      {"homepage", s.homepage},
      {"support", s.support},
      {"license", s.license},
      {"updateUrl", s.update_url},
      {"downloadUrl", s.download_url},
      {"header", s.header},
      {"legacy", s.legacy},
      {"warnings", s.warnings},
      {"code", s.code},
      {"requires", std::move(requires_)},
      {"resources", resources_json(dir, s.resources)},
      {"values", std::move(values)},
      {"proxyTab", is_music_script(s)},
  };
}

namespace {

// The JSON text as a JavaScript literal: U+2028 and U+2029 escaped, since
// older parsers end a line at them, even inside a string. A byte that is not
// UTF-8 (a script file saved in another encoding) becomes U+FFFD rather than
// dropping every script from the page.
std::string js_json(const nlohmann::json& value, std::string_view fallback) {
  std::string text;
  try {
    // The `false` leaves non-ASCII characters as raw UTF-8, which is why the two separators can be
    // found below as three-byte sequences.
    text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return std::string(fallback);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both separators take three bytes: two are skipped here and the third by the loop. Near the
    // end compare() looks at fewer bytes and simply finds no match.
    if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

UserscriptPiece build_userscript_piece(const std::filesystem::path& dir, std::string_view runtime,
                                      const std::vector<InstalledScript>& scripts, std::string_view secret) {
  nlohmann::json array = nlohmann::json::array();
  std::set<std::string> sites;
  bool everywhere = false;
  for (const auto& s : scripts) {
    if (!script_goes_into_pages(dir, s)) continue;
    // No value means the script may run on any site; an empty set means it can run on none.
    auto own = script_sites(s);
    // A script that no address matches would never run.
    if (own && own->empty()) continue;
    if (own)
      sites.insert(own->begin(), own->end());
    else
      everywhere = true;
    array.push_back(script_runtime_json(dir, s, secret));
  }
  // An empty `sites` alone would mean every page, so callers must look at `text` to see that there
  // is nothing to load.
  if (array.empty()) return {};
  UserscriptPiece piece;
  piece.text = runtime;
  piece.text += "__lumraGmBoot(";
  piece.text += js_json(array, "[]");
  piece.text += ", ";
  // Dumping the secret as JSON also adds the quotes, and both fallbacks are valid literals, so the
  // call still parses if a dump fails.
  piece.text += js_json(nlohmann::json(dispatch_secret(secret)), "\"\"");
  piece.text += ");\n";
  // One script without a site list makes the whole piece go everywhere, and the sites gathered
  // from the others are dropped. Otherwise the set has already sorted them and removed duplicates.
  if (!everywhere) piece.sites.assign(sites.begin(), sites.end());
  return piece;
}

}  // namespace lumra::userscripts
