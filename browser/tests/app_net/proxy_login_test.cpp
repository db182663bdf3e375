// The proxy login on disk: protected, never in clear, and refused (with
// nothing left behind) when no protection is available.
#include "app/net/proxy_login.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/secret_codec.hpp"
#include "support/fake_secret_codec.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::net {
namespace {

TEST(ProxyLogin, StoredProtectedReadBackAndRefusedWithoutProtection) {
  lumra::testing::TempDir dir;
  lumra::testing::ScopedFakeSecretCodec codec;
  const vpn::socks::SocksCredentials login{"alice", "s3cret-pw"};
  ASSERT_TRUE(write_proxy_login(dir.path(), login));
  EXPECT_EQ(lumra::testing::read_file(proxy_login_file(dir.path())).find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(read_proxy_login(dir.path()), login);

  codec->unavailable = true;
  EXPECT_FALSE(write_proxy_login(dir.path(), vpn::socks::SocksCredentials{"bob", "pw"}));
  EXPECT_FALSE(std::filesystem::exists(proxy_login_file(dir.path()))) << "the older login is not left in force";
  EXPECT_FALSE(read_proxy_login(dir.path()));
  EXPECT_TRUE(write_proxy_login(dir.path(), std::nullopt));
}

// Another program's file of gigabytes in the login's place (sparse, so it
// costs no disk) is refused unread, with one log line.
TEST(ProxyLogin, AFileOverTheCeilingIsNotRead) {
  lumra::testing::TempDir dir;
  lumra::testing::ScopedFakeSecretCodec codec;
  ASSERT_TRUE(write_proxy_login(dir.path(), vpn::socks::SocksCredentials{"alice", "pw"}));
  std::filesystem::resize_file(proxy_login_file(dir.path()), std::uintmax_t{4} << 30);
  lumra::testing::LogCapture log;
  EXPECT_FALSE(read_proxy_login(dir.path()));
  EXPECT_NE(log.text().find("vpn-proxy-login.bin: файл больше 64 КБ, не прочитан"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace lumra::app::net
