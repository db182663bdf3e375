#include "adblock/filter/request_filter.hpp"

#include <bit>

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
  if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
    return is_white_space(((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu)) ? 3 : 0;
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    auto first = static_cast<unsigned char>(text[text.size() - n]);
    if ((first & 0xC0) == 0x80) continue;  // a continuation byte: look further back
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

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (lower(text[i]) != suffix[i]) return false;
  return true;
}

// Host equals `entry` or ends with "." + entry.
bool host_at_or_below(std::string_view host, std::string_view entry) {
  if (!host.ends_with(entry)) return false;
  return host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.';
}

// FNV-1a over the bytes from the last to the first, so one pass over a host
// gives the hash of each of its suffixes.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::uint64_t step(std::uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * kFnvPrime; }

std::uint64_t hash_text(std::string_view text) {
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = text.size(); i > 0; --i) h = step(h, text[i - 1]);
  return h;
}

}  // namespace

RequestTarget request_target(std::string_view url) {
  std::string_view rest = trim(url);
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) rest.remove_prefix(scheme_end + 3);
  std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority.substr(0, authority.find(':'));
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string_view after = rest.substr(authority_end);
  std::string_view path = after.substr(0, after.find_first_of("?#"));
  return {lower_copy(host), lower_copy(path)};
}

bool is_userscript_url(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  std::string_view before_query = url.substr(0, url.find_first_of("?#"));
  return ends_with_ignoring_case(before_query, ".user.js");
}

HostSet::HostSet(std::span<const std::string> entries) {
  slots_.resize(std::bit_ceil(std::max<std::size_t>(8, entries.size() * 2)));
  for (const auto& entry : entries) {
    std::string_view trimmed = trim(entry);
    if (trimmed.empty()) continue;
    insert(lower_copy(trimmed));
  }
  arena_.shrink_to_fit();
}

void HostSet::insert(std::string_view entry) {
  std::uint64_t hash = hash_text(entry);
  if (contains(hash, entry)) return;
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].length != 0) i = (i + 1) & mask;
  slots_[i] = {hash, static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(entry.size())};
  arena_.append(entry);
  ++count_;
}

bool HostSet::contains(std::uint64_t hash, std::string_view text) const {
  if (count_ == 0) return false;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].length != 0; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == hash && std::string_view(arena_).substr(s.offset, s.length) == text) return true;
  }
  return false;
}

bool HostSet::covers(std::string_view host) const {
  if (count_ == 0) return false;
  // Each suffix that starts the host or follows a dot is a candidate entry.
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = host.size(); i > 0; --i) {
    h = step(h, host[i - 1]);
    if ((i == 1 || host[i - 2] == '.') && contains(h, host.substr(i - 1))) return true;
  }
  return false;
}

std::size_t HostSet::memory_bytes() const { return slots_.capacity() * sizeof(Slot) + arena_.capacity(); }

RequestFilter::RequestFilter(std::span<const std::string> blocked_hosts, std::span<const PathRule> path_rules)
    : hosts_(blocked_hosts) {
  for (const auto& rule : path_rules) {
    std::string_view host = trim(rule.host);
    if (host.empty()) continue;
    path_rules_.push_back({lower_copy(host), rule.path});
  }
}

std::size_t RequestFilter::memory_bytes() const {
  std::size_t bytes = hosts_.memory_bytes() + path_rules_.capacity() * sizeof(PathRule);
  for (const auto& r : path_rules_) bytes += r.host.capacity() + r.path.capacity();
  return bytes;
}

Decision classify_request(std::string_view url, const RequestFilter& filter, bool protection_on) {
  if (is_userscript_url(url)) return {Verdict::swallow, "a userscript file never reaches the page"};
  if (!protection_on) return {Verdict::load, "protection is switched off"};
  RequestTarget target = request_target(url);
  if (target.host.empty()) return {Verdict::load, "the address names no host"};
  if (filter.hosts().covers(target.host)) return {Verdict::block, "the host is on the block list"};
  for (const auto& rule : filter.path_rules()) {
    if (host_at_or_below(target.host, rule.host) && target.path.find(rule.path) != std::string::npos)
      return {Verdict::block, "an ad path of the video site"};
  }
  return {Verdict::load, "no rule covers the address"};
}

}  // namespace lumra::adblock
