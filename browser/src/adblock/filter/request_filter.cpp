/*
 * Sorts a request address into load, block or swallow. classify_request cuts the address into host
 * and path views without copying, asks the HostSet whether the host or a parent domain is listed,
 * then tries the path rules in order. The set is filled during construction and lookups leave it
 * unchanged. Case is folded for ASCII letters alone, during hashing and comparison, against hosts
 * stored in lower case.
 */
#include "adblock/filter/request_filter.hpp"

#include <bit>
#include <cstring>

namespace lumra::adblock {
namespace {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character that starts `text`, or 0. Every white
// space character is ASCII or a two- or three-byte sequence.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
  if ((b(0) & 0xE0) == 0xC0 && text.size() >= 2 && (b(1) & 0xC0) == 0x80)
    return is_white_space(((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu)) ? 2 : 0;
  // The lead byte gives four bits and each continuation byte six: E2 80 89 decodes to 0x2009, a
  // space of three bytes. A truncated or malformed sequence counts as no space.
  if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
    return is_white_space(((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu)) ? 3 : 0;
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    auto first = static_cast<unsigned char>(text[text.size() - n]);
    if ((first & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // The decoded length must equal n, so a space followed by a stray continuation byte is not
    // trimmed. For C2 A0 the first round skips A0 and the second decodes both bytes as 0xA0 and
    // returns 2.
    return leading_space(text.substr(text.size() - n)) == n ? n : 0;
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// `text` read in lower case equals the lower-case `lower_text`.
bool equals_lowered(std::string_view text, std::string_view lower_text) {
  if (text.size() != lower_text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_text[i]) return false;
  return true;
}

bool ends_with_lowered(std::string_view text, std::string_view lower_suffix) {
  return text.size() >= lower_suffix.size() && equals_lowered(text.substr(text.size() - lower_suffix.size()), lower_suffix);
}

// `host` (any case) equals the lower-case `entry` or ends with "." + entry.
bool host_at_or_below(std::string_view host, std::string_view entry) {
  if (!ends_with_lowered(host, entry)) return false;
  // Equal sizes are tested first because the index of the preceding byte would otherwise fall
  // before the start of the host.
  return host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.';
}

// `text` read in lower case contains `needle` as it is.
bool contains_lowered(std::string_view text, std::string_view needle) {
  // An empty needle is found in any text, so a path rule with an empty path matches every path of
  // its host.
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Position of the first `c` before `limit`, or `limit`.
std::size_t find_byte(std::string_view text, char c, std::size_t limit) {
  const void* hit = std::memchr(text.data(), c, limit);
  return hit == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Position of the first '?' or '#' (or also '/' when `slash`), or the size.
// A few memchr scans: the standard find_first_of calls a search per byte.
std::size_t end_of_part(std::string_view text, bool slash) {
  std::size_t end = find_byte(text, '?', text.size());
  // Each scan is limited to the end found so far, so the result is the earliest of the delimiters
  // and later text is not searched again.
  end = find_byte(text, '#', end);
  return slash ? find_byte(text, '/', end) : end;
}

// Host and path as they stand in the address (case kept).
struct TargetView {
  std::string_view host;
  std::string_view path;
};

TargetView target_view(std::string_view url) {
  std::string_view rest = trim(url);
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) rest.remove_prefix(scheme_end + 3);
  std::size_t authority_end = end_of_part(rest, true);
  std::string_view authority = rest.substr(0, authority_end);
  // User information goes before the cut at ':', because it may hold a colon of its own, as in
  // "user:pw@host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority.substr(0, authority.find(':'));
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string_view after = rest.substr(authority_end);
  return {host, after.substr(0, end_of_part(after, false))};
}

// FNV-1a over the bytes from the last to the first, so one pass over a host
// gives the hash of each of its suffixes.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// Lower-casing inside the step gives a request host in any case the same hash as its stored
// lower-case entry.
constexpr std::uint64_t step(std::uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(lower(c))) * kFnvPrime;
}
// The tag comes from the high half of the hash while the slot index comes from the low bits, so
// entries that collide on a slot still tend to differ in tag. Setting the lowest bit keeps the tag
// from being 0, which marks an empty slot.
constexpr std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1u; }

// This must walk from the last byte to the first exactly as covers() does, or stored entries would
// no longer be found.
std::uint64_t hash_text(std::string_view text) {
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = text.size(); i > 0; --i) h = step(h, text[i - 1]);
  return h;
}

}  // namespace

RequestTarget request_target(std::string_view url) {
  TargetView view = target_view(url);
  return {lower_copy(view.host), lower_copy(view.path)};
}

bool is_userscript_url(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  std::string_view before_query = url.substr(0, end_of_part(url, false));
  return ends_with_lowered(before_query, ".user.js");
}

HostSet::HostSet(std::span<const std::string> entries) {
  // The slot count is a power of two, so a mask can replace the modulo, and at least twice the
  // number of entries: 5 entries ask for 10 slots and get 16. At least half the slots therefore
  // stay empty, which is what ends the probe loops.
  std::size_t slots = std::bit_ceil(std::max<std::size_t>(8, entries.size() * 2));
  tags_.resize(slots);
  entries_.resize(slots);
  for (const auto& entry : entries) {
    std::string_view trimmed = trim(entry);
    if (trimmed.empty()) continue;
    insert(lower_copy(trimmed));
  }
  arena_.shrink_to_fit();
}

void HostSet::insert(std::string_view entry) {
  std::uint64_t hash = hash_text(entry);
  // A repeated entry is dropped here, so size() counts distinct hosts.
  if (contains(hash, entry)) return;
  std::size_t mask = tags_.size() - 1;
  std::size_t i = hash & mask;
  while (tags_[i] != 0) i = (i + 1) & mask;
  tags_[i] = tag_of(hash);
  // The offset is taken before the text is appended. Offsets rather than pointers stay valid when
  // the arena grows, but they are 32 bits wide, so the texts together must stay under 4 GiB.
  entries_[i] = {static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(entry.size())};
  arena_.append(entry);
  ++count_;
}

bool HostSet::contains(std::uint64_t hash, std::string_view text) const {
  // A default-constructed set has no slots at all; without this test the mask would wrap around
  // and the first probe would read past the empty vector.
  if (count_ == 0) return false;
  std::size_t mask = tags_.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t i = hash & mask; tags_[i] != 0; i = (i + 1) & mask) {
    if (tags_[i] != tag) continue;
    const Entry& e = entries_[i];
    // Equal tags do not prove equal texts, so the bytes decide, and a mismatch goes on to the next
    // slot.
    if (equals_lowered(text, std::string_view(arena_).substr(e.offset, e.length))) return true;
  }
  return false;
}

bool HostSet::covers(std::string_view host) const {
  if (count_ == 0) return false;
  // Each suffix that starts the host or follows a dot is a candidate entry.
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = host.size(); i > 0; --i) {
    h = step(h, host[i - 1]);
    // For "ads.example.com" the candidates are "com", "example.com" and "ads.example.com", each
    // looked up with the hash accumulated so far. The shortest suffix comes first, so a listed
    // parent domain ends the walk early.
    if ((i == 1 || host[i - 2] == '.') && contains(h, host.substr(i - 1))) return true;
  }
  return false;
}

std::size_t HostSet::memory_bytes() const {
  return tags_.capacity() * sizeof(std::uint32_t) + entries_.capacity() * sizeof(Entry) + arena_.capacity();
}

RequestFilter::RequestFilter(std::span<const std::string> blocked_hosts, std::span<const PathRule> path_rules)
    : hosts_(blocked_hosts) {
  for (const auto& rule : path_rules) {
    std::string_view host = trim(rule.host);
    if (host.empty()) continue;
    // The path is stored as given but compared with a lower-cased request path, so it must be in
    // lower case to match.
    path_rules_.push_back({lower_copy(host), rule.path});
  }
}

std::size_t RequestFilter::memory_bytes() const {
  std::size_t bytes = hosts_.memory_bytes() + path_rules_.capacity() * sizeof(PathRule);
  for (const auto& r : path_rules_) bytes += r.host.capacity() + r.path.capacity();
  return bytes;
}

Decision classify_request(std::string_view url, const RequestFilter& filter, bool protection_on) {
  // This test comes before the protection switch because a userscript file is swallowed even while
  // protection is off.
  if (is_userscript_url(url)) return {Verdict::swallow, "a userscript file never reaches the page"};
  if (!protection_on) return {Verdict::load, "protection is switched off"};
  TargetView target = target_view(url);
  if (target.host.empty()) return {Verdict::load, "the address names no host"};
  if (filter.hosts().covers(target.host)) return {Verdict::block, "the host is on the block list"};
  for (const auto& rule : filter.path_rules()) {
    if (host_at_or_below(target.host, rule.host) && contains_lowered(target.path, rule.path))
      return {Verdict::block, "an ad path of the video site"};
  }
  return {Verdict::load, "the host is not on the block list"};
}

}  // namespace lumra::adblock
