#include "app/state/shared_helpers.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "base/url.hpp"

extern char** environ;

namespace lumra::app::state {

std::string install_caption(bool installed, std::string_view script_name) {
  return std::string(installed ? "Обновление" : "Установка") + ": " + std::string(script_name);
}

std::string install_script_title() { return "Установка скрипта"; }
std::string json_empty_string_text() { return "\"\""; }
std::string json_error_text() { return "\"ошибка\""; }
std::string json_null_text() { return "null"; }

std::string cookie_header(const std::vector<Cookie>& cookies) {
  std::string out;
  for (const auto& c : cookies) {
    if (!out.empty()) out += "; ";
    out += c.name + "=" + c.value;
  }
  return out;
}

std::optional<OverlayRect> parse_overlay_rect(const nlohmann::json& array) {
  if (!array.is_array() || array.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    if (!array[i].is_number()) return std::nullopt;
    v[i] = array[i].get<double>();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  return OverlayRect{v[0], v[1], std::max(v[2], 1.0), std::max(v[3], 1.0)};
}

std::string normalize_origin(std::string_view origin) {
  std::string o = base::to_ascii_lower(base::trim(origin));
  auto drop = [&o](std::string_view scheme, std::string_view port) {
    if (o.starts_with(scheme) && o.ends_with(port)) o.resize(o.size() - port.size());
  };
  drop("https://", ":443");
  drop("http://", ":80");
  return o;
}

bool origin_matches(std::string_view entry_origin, std::string_view page_origin, bool subdomains) {
  const std::string e = normalize_origin(entry_origin);
  const std::string p = normalize_origin(page_origin);
  if (e.empty() || p.empty()) return false;
  if (e == p) return true;
  if (!subdomains) return false;
  // Same scheme; the page's host is the entry's host or one below it.
  const auto es = e.find("://"), ps = p.find("://");
  if (es == std::string::npos || ps == std::string::npos || e.substr(0, es) != p.substr(0, ps)) return false;
  const std::string_view eh = std::string_view(e).substr(es + 3), ph = std::string_view(p).substr(ps + 3);
  return ph.size() > eh.size() && ph.ends_with(eh) && ph[ph.size() - eh.size() - 1] == '.';
}

nlohmann::json vault_accounts_json(std::string_view page_origin, bool subdomains,
                                   std::span<const VaultAccount> entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entries) {
    if (origin_matches(e.origin, page_origin, subdomains)) {
      out.push_back({{"id", e.id}, {"title", e.title}, {"username", e.username}});
    }
  }
  return out;
}

std::optional<VaultFill> first_vault_match(std::string_view page_origin, bool subdomains,
                                           std::span<const VaultAccount> entries) {
  for (const auto& e : entries) {
    if (origin_matches(e.origin, page_origin, subdomains)) return VaultFill{e.username, e.password, e.id};
  }
  return std::nullopt;
}

void push_usage_origin(std::vector<std::pair<std::string, std::string>>& list, std::set<std::string>& seen,
                       std::string_view url) {
  if (list.size() >= kUsageSites) return;
  auto origin = base::url_origin(url);
  auto host = base::host_of_url(url);
  if (!origin || !host || host->empty()) return;
  if (seen.insert(*origin).second) list.emplace_back(*origin, *host);
}

std::expected<pid_t, std::string> spawn_profile_window(const std::filesystem::path& exe,
                                                       const std::string& profile_id) {
  std::string path = exe.string();
  std::string flag = "--profile";
  std::string id = profile_id;
  char* argv[] = {path.data(), flag.data(), id.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return std::unexpected(std::string("окно профиля не запущено: ") + std::strerror(rc));
  return pid;
}

}  // namespace lumra::app::state
