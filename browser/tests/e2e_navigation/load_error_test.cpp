// A page that cannot be loaded is explained in the browser's own words:
// the engine's failure texts are English and never reach the user.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "ui_fixture.hpp"

namespace lumra::e2e {
namespace {

class LoadError : public UiSession {
 protected:
  // A loopback port nothing listens on: one the system just handed out and
  // took back (the engine itself refuses well-known ports such as 1).
  static int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return 0;
    ::close(fd);
    return ntohs(a.sin_port);
  }
};

TEST_F(LoadError, AServerThatRefusesIsNamedInRussianAndReloadTriesAgain) {
  auto p = start({});
  const int port = closed_port();
  ASSERT_NE(port, 0);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string url = "http://" + host + "/closed";
  type_address(*p, url);
  ASSERT_TRUE(eventually(*p, [&](const json& s) { return active_tab(s)["url"] == url && !active_tab(s)["loading"]; }));
  ASSERT_TRUE(wait_tab(*p, "document.title==='Страница недоступна'"));
  EXPECT_EQ(tab(*p, "document.getElementById('reason').textContent"), "Сервер «" + host + "» отклонил соединение.");
  // No English sentence of the engine's anywhere on the page.
  EXPECT_EQ(tab(*p, "/[A-Za-z]{3,} [A-Za-z]{3,}/.test(document.body.innerText.replace(" + json(url).dump() + ",''))"),
            false);
  EXPECT_EQ(state(*p)["view_model"]["url"], url);
  // Reload asks the server again and gets the same answer.
  key("F5");
  ASSERT_TRUE(wait_tab(*p, "document.title==='Страница недоступна'"));
  EXPECT_EQ(active_tab(state(*p))["url"], url);
  finish(*p);
}

}  // namespace
}  // namespace lumra::e2e
