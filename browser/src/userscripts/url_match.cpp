#include "userscripts/url_match.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>

#include "base/text.hpp"

namespace lumra::userscripts {
namespace {

// Code points; an ill-formed byte stands for itself in a range no
// well-formed character uses, so it matches only the same byte.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n > 1 && i + n <= s.size() && base::is_valid_utf8(s.substr(i, n))) {
      char32_t cp = c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      out.push_back(cp);
      i += n;
    } else {
      out.push_back(n == 1 ? c : 0x110000 + c);
      ++i;
    }
  }
  return out;
}

bool host_admitted(std::string_view pattern_host, std::string_view host) {
  if (pattern_host == "*") return true;
  if (pattern_host.starts_with("*.")) {
    const std::string_view base = pattern_host.substr(2);
    return host == base || (host.size() > base.size() && host.ends_with(base) &&
                            host[host.size() - base.size() - 1] == '.');
  }
  return pattern_host == host;
}

// Every view-model push tests the active page against every script, so
// compiled expressions are kept per thread (a bounded set, dropped whole
// when full).
const RE2& compiled(std::string_view expression) {
  thread_local std::unordered_map<std::string, std::unique_ptr<RE2>> cache;
  auto it = cache.find(std::string(expression));
  if (it != cache.end()) return *it->second;
  if (cache.size() >= 256) cache.clear();
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(re2::StringPiece(expression.data(), expression.size()), options);
  return *cache.emplace(std::string(expression), std::move(re)).first->second;
}

std::atomic<RegexSearch> regex_fallback{nullptr};

bool is_web_or_file(std::string_view url) {
  return url.starts_with("http:") || url.starts_with("https:") || url.starts_with("file:");
}

// A URL's parts as both the page and the browser test them: the port only
// when it is not the scheme's own, the query kept apart from the path.
struct RawParts {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;   // begins with "/", no query
  std::string query;  // "?..." or empty; never the fragment
};

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

std::optional<RawParts> split_raw(std::string_view url) {
  if (std::ranges::any_of(url, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == ' ' || c == '\\';
      }))
    return std::nullopt;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  RawParts parts;
  parts.scheme = base::to_ascii_lower(url.substr(0, sep));
  const std::string_view rest = url.substr(sep + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  tail = tail.substr(0, tail.find('#'));
  const std::size_t q = tail.find('?');
  parts.path = tail.starts_with('/') ? std::string(tail.substr(0, q)) : std::string("/");
  // An empty query ("/p?") is no query to the page either.
  if (q != std::string_view::npos && q + 1 < tail.size()) parts.query = std::string(tail.substr(q));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 address is one host, colons and all: cut at its first
  // colon, every such address would read as the same host "[".
  std::size_t host_end = 0;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host_end = close + 1;
    if (host_end < authority.size() && authority[host_end] != ':') return std::nullopt;
  } else {
    host_end = std::min(authority.find(':'), authority.size());
  }
  parts.host = base::to_ascii_lower(authority.substr(0, host_end));
  if (host_end < authority.size()) {
    parts.port = std::string(authority.substr(host_end + 1));
    if (parts.port == default_port(parts.scheme)) parts.port.clear();
  }
  return parts;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view url) {
  auto raw = split_raw(url);
  if (!raw) return std::nullopt;
  return UrlParts{std::move(raw->scheme), std::move(raw->host), std::move(raw->path)};
}

std::string url_host(std::string_view url) {
  auto parts = split_url(url);
  return parts ? std::move(parts->host) : std::string();
}

bool glob_match(std::string_view text_in, std::string_view pattern_in) {
  const auto text = code_points(text_in);
  const auto pattern = code_points(pattern_in);
  std::size_t t = 0;
  std::size_t p = 0;
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_text = t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool match_pattern_matches(std::string_view pattern_in, std::string_view url) {
  const std::string_view pattern = base::trim(pattern_in);
  if (pattern == "<all_urls>") return is_web_or_file(url);
  // scheme "://" host, then an optional path taken as written: a "?" in it
  // is part of what it matches, since the page's query takes part.
  const std::size_t sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string_view scheme = pattern.substr(0, sep);
  if (scheme != "*" && scheme != "http" && scheme != "https" && scheme != "file" && scheme != "ftp") return false;
  const std::string_view rest = pattern.substr(sep + 3);
  const std::size_t slash = rest.find('/');
  const std::string host = base::to_ascii_lower(rest.substr(0, slash));
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  const auto u = split_raw(url);
  if (!u) return false;
  if (scheme == "*") {
    if (u->scheme != "http" && u->scheme != "https") return false;
  } else if (scheme != u->scheme) {
    return false;
  }
  const std::string page_path = u->path + u->query;
  if (scheme == "file") return glob_match(page_path, path);
  // A pattern that names a port admits that port only; one without admits every port.
  const std::string page_host = host.find(':') == std::string::npos || u->port.empty() ? u->host
                                                                                       : u->host + ":" + u->port;
  return host_admitted(host, page_host) && glob_match(page_path, path);
}

bool include_matches(std::string_view pattern_in, std::string_view url) {
  const std::string_view pattern = base::trim(pattern_in);
  if (pattern.size() > 1 && pattern.front() == '/' && pattern.back() == '/') {
    const std::string_view expression = pattern.substr(1, pattern.size() - 2);
    const RE2& re = compiled(expression);
    if (re.ok()) return RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), re);
    // The page reads look-around and back-references; so must the bridge,
    // or the script runs where its grants are refused.
    if (const RegexSearch search = regex_fallback.load(std::memory_order_acquire)) {
      if (auto found = search(expression, url)) return *found;
    }
  }
  return glob_match(url, pattern);
}

void set_regex_fallback(RegexSearch search) { regex_fallback.store(search, std::memory_order_release); }

bool script_matches_url(const ScriptMeta& s, std::string_view url) {
  if (s.legacy) return is_web_or_file(url);
  if (s.matches.empty() && s.includes.empty()) return false;
  const auto by_match = [&](const std::string& p) { return match_pattern_matches(p, url); };
  const auto by_include = [&](const std::string& p) { return include_matches(p, url); };
  if (!std::ranges::any_of(s.matches, by_match) && !std::ranges::any_of(s.includes, by_include)) return false;
  return !std::ranges::any_of(s.excludes, by_include) && !std::ranges::any_of(s.exclude_matches, by_match);
}

namespace {

// A pattern's host as the engine's pattern takes it: without the port (the
// engine's admits every port of a host), or none when the host is more than
// a name, "*" or "*.name".
std::optional<std::string> engine_host(std::string_view host, bool subdomain_star) {
  if (host.empty() || host.find_first_of("[@") != std::string_view::npos) return std::nullopt;
  host = host.substr(0, host.find(':'));
  if (subdomain_star && (host == "*" || host.starts_with("*."))) {
    if (host.substr(1).find('*') != std::string_view::npos) return std::nullopt;
    return base::to_ascii_lower(host);
  }
  if (host.empty() || host.find('*') != std::string_view::npos) return std::nullopt;
  return base::to_ascii_lower(host);
}

// False when the host names no one origin (the pattern may match any page).
bool add_origins(std::string_view scheme, std::string_view rest, bool subdomain_star,
                                std::vector<std::string>& out) {
  if (scheme == "file") {
    out.emplace_back("file:///*");
    return true;
  }
  const std::size_t end = rest.find_first_of("/?#");
  auto host = engine_host(rest.substr(0, end), subdomain_star);
  if (!host) return false;
  for (std::string_view s : {"http", "https"})
    if (scheme == s || (subdomain_star && scheme == "*")) out.push_back(std::string(s) + "://" + *host + "/*");
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> script_sites(const ScriptMeta& s) {
  if (s.legacy) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& raw : s.matches) {
    const std::string_view pattern = base::trim(raw);
    if (pattern == "<all_urls>") return std::nullopt;
    const std::size_t sep = pattern.find("://");
    if (sep == std::string_view::npos) continue;
    const std::string_view scheme = pattern.substr(0, sep);
    // ftp pages never load in this engine; other schemes never match.
    if (scheme != "*" && scheme != "http" && scheme != "https" && scheme != "file") continue;
    if (!add_origins(scheme, pattern.substr(sep + 3), true, out)) return std::nullopt;
  }
  for (const auto& raw : s.includes) {
    // A glob's "*" spans any text, the "://" and the host included, so only
    // a scheme and host written out name the one origin it can match.
    const std::string_view pattern = base::trim(raw);
    const std::size_t sep = pattern.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = pattern.substr(0, sep);
    if (scheme != "http" && scheme != "https" && scheme != "file") return std::nullopt;
    if (!add_origins(scheme, pattern.substr(sep + 3), false, out)) return std::nullopt;
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool connect_allowed(const std::vector<std::string>& connects, std::string_view request_host,
                     std::string_view page_host) {
  const std::string host = base::to_ascii_lower(request_host);
  const std::string page = base::to_ascii_lower(page_host);
  for (const std::string& raw : connects) {
    const std::string entry = base::to_ascii_lower(base::trim(raw));
    if (entry == "*") return true;
    if (entry == "self" && host == page) return true;
    if (entry.starts_with("*.") ? host_admitted(entry, host) : entry == host) return true;
  }
  return false;
}

}  // namespace lumra::userscripts
