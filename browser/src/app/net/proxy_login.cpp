/*
 * Keeps the proxy login in one protected file in the profile folder. Writing turns the two texts
 * into JSON, protects them with the installed codec and replaces the file through a temporary one;
 * reading goes the same way back.
 */
#include "app/net/proxy_login.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "settings/secret_codec.hpp"

namespace lumra::app::net {

std::filesystem::path proxy_login_file(const std::filesystem::path& profile_dir) {
  return profile_dir / "vpn-proxy-login.bin";
}

// A missing file, no codec, a failed unprotect and malformed JSON all give the same empty answer,
// so the caller cannot tell them apart.
std::optional<vpn::socks::SocksCredentials> read_proxy_login(const std::filesystem::path& profile_dir) {
  const auto bytes = base::read_file(proxy_login_file(profile_dir), kProxyLoginMaxBytes);
  if (!bytes) return std::nullopt;
  const std::vector<std::uint8_t> blob(bytes->begin(), bytes->end());
  const auto codec = settings::installed_secret_codec();
  if (!codec || blob.empty()) return std::nullopt;
  const auto plain = codec->unprotect(blob);
  if (!plain) return std::nullopt;
  // With exceptions switched off, broken JSON yields a discarded value, which fails the is_object
  // test below.
  const auto json = nlohmann::json::parse(*plain, nullptr, false);
  if (!json.is_object() || !json.contains("user") || !json["user"].is_string() || !json.contains("password") ||
      !json["password"].is_string())
    return std::nullopt;
  return vpn::socks::SocksCredentials{json["user"].get<std::string>(), json["password"].get<std::string>()};
}

bool write_proxy_login(const std::filesystem::path& profile_dir,
                       const std::optional<vpn::socks::SocksCredentials>& login) {
  const auto file = proxy_login_file(profile_dir);
  std::error_code ec;
  if (!login) {
    std::filesystem::remove(file, ec);
    // Removing a file that is not there sets no error, so clearing an absent login succeeds.
    return !ec;
  }
  const auto codec = settings::installed_secret_codec();
  const auto blob = codec ? codec->protect(nlohmann::json{{"user", login->username}, {"password", login->password}}.dump())
                          : std::nullopt;
  if (!blob) {
    std::filesystem::remove(file, ec);  // an older login must not stay in force
    return false;
  }
  std::filesystem::create_directories(profile_dir, ec);
  // The temporary file lies in the same folder, so the rename can replace the old login in one
  // step and a reader does not meet a half-written file.
  const auto temp = std::filesystem::path(file) += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob->data()), static_cast<std::streamsize>(blob->size()));
    if (!out.flush()) return false;
  }
  // The mode is narrowed to the owner before the rename, not after the file has taken its final
  // name.
  std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace lumra::app::net
