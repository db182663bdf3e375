/*
 * Defines how Rules are read, written and fingerprinted as JSON. One member table, json_record,
 * drives parsing, the file text and the hash input, so its order matters to all three. For a new
 * file, rules_hash is stored in `sha256` before rules_file_text is called; after parsing,
 * verify_rules_hash recomputes the hash and compares. parse_rules does not make that check itself.
 */
#include "adblock/rules/rules.hpp"

#include "base/crypto_hash.hpp"
#include "base/text.hpp"

namespace lumra::adblock {
namespace {

// A video-site path is written and read as an array of exactly two texts.
struct PathRuleCodec {
  static constexpr std::string_view kExpecting = "a tuple of size 2";
  static std::string_view expecting() { return kExpecting; }
  static bool read(json::Reader& r, PathRule& out) {
    if (!r.begin_array(kExpecting)) return false;
    // Filled locally, so `out` keeps its old value when reading fails.
    PathRule rule;
    std::string* parts[] = {&rule.host, &rule.path};
    for (std::size_t i = 0; i < 2; ++i) {
      json::Reader::Next next = r.next_element();
      // Here `i` is the number of texts already read, so ["youtube.com"] is reported as length 1.
      if (next == json::Reader::Next::end) r.fail(json::Reader::invalid_length(i, kExpecting));
      if (next != json::Reader::Next::item || !r.read_string(*parts[i])) return r.end_array() && false;
    }
    // Checked once, so a longer array is reported as length 3 whatever its real size.
    if (r.next_element() == json::Reader::Next::item) r.fail(json::Reader::invalid_length(3, kExpecting));
    if (!r.end_array()) return false;
    out = std::move(rule);
    return true;
  }
  static void write(json::Emitter& e, const PathRule& rule, json::Names) {
    e.begin_array();
    e.string(rule.host);
    e.string(rule.path);
    e.end_array();
  }
};

struct PathRulesCodec {
  static std::string_view expecting() { return "a sequence"; }
  static bool read(json::Reader& r, std::vector<PathRule>& out) {
    std::vector<PathRule> list;
    bool ok = r.read_array(expecting(), [&] {
      PathRule rule;
      if (!PathRuleCodec::read(r, rule)) return false;
      list.push_back(std::move(rule));
      return true;
    });
    if (ok) out = std::move(list);
    return ok;
  }
  static void write(json::Emitter& e, const std::vector<PathRule>& list, json::Names names) {
    e.begin_array();
    for (const auto& rule : list) PathRuleCodec::write(e, rule, names);
    e.end_array();
  }
};

// High half first, so 0x0A gives "0a" and leading zeros stay; 32 bytes make 64 digits.
std::string to_hex(const base::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

}  // namespace

// `sha256` must stay last, as canonical_rules_text leaves out the final entry. Adding, renaming or
// moving a member changes the hashed text, so hashes stored earlier no longer match.
const json::Record<Rules>& json_record(json::Tag<Rules>) {
  static const json::Record<Rules> record{"Rules", &builtin_rules, {
      json::field("version", &Rules::version),
      json::field("updated", &Rules::updated),
      json::field("ad_fields", &Rules::ad_fields),
      json::field("ad_renderers", &Rules::ad_renderers),
      json::field("cosmetic", &Rules::cosmetic),
      json::field("blocked_hosts", &Rules::blocked_hosts),
      json::field<PathRulesCodec>("youtube_paths", &Rules::youtube_paths),
      json::field("sha256", &Rules::sha256),
  }};
  return record;
}

std::expected<Rules, std::string> parse_rules(std::string_view text) { return json::parse<Rules>(text); }

std::string canonical_rules_text(const Rules& rules) {
  // Every member but the last as stored; the fingerprint itself is empty.
  const auto& record = json_record(json::Tag<Rules>{});
  json::Writer w(json::Style::compact);
  w.begin_object();
  // Stops one short of the end, then writes the last member empty: a hash cannot be part of its
  // own input.
  for (std::size_t i = 0; i + 1 < record.size(); ++i) {
    w.key(record.field(i).name());
    record.write_member(w, rules, i);
  }
  w.key("sha256");
  w.string("");
  w.end_object();
  return w.take();
}

std::string rules_hash(const Rules& rules) { return to_hex(base::sha256(canonical_rules_text(rules))); }

bool verify_rules_hash(const Rules& rules) {
  std::string_view stored = base::trim(rules.sha256);
  // A set without a fingerprint counts as unverified, not as valid.
  if (stored.empty()) return false;
  std::string expected = rules_hash(rules);
  return stored.size() == expected.size() && base::equals_ignore_ascii_case(stored, expected);
}

std::string rules_file_text(const Rules& rules) { return json::to_text(rules, json::Style::indented); }

}  // namespace lumra::adblock
