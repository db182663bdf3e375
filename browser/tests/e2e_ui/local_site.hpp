#pragma once

// A few plain pages served on 127.0.0.1 for the browser under test.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lumra::e2e {

class LocalSite {
 public:
  // Listens on `address`, a loopback address (a second one gives a host of
  // its own).
  explicit LocalSite(const std::string& address = "127.0.0.1");
  ~LocalSite();
  LocalSite(const LocalSite&) = delete;
  LocalSite& operator=(const LocalSite&) = delete;

  // Serves `body` as a page titled `title` at "/<name>".
  void page(const std::string& name, const std::string& title, const std::string& body);
  // Serves `html` exactly as given at "/<name>".
  void document(const std::string& name, const std::string& html);
  // Serves `bytes` as `type` at "/<name>", with no header that lets
  // another site's script read it.
  void file(const std::string& name, const std::string& bytes, const std::string& type);
  // Serves the page `name` (as `page` does) only to a request that carries
  // this user name and password (HTTP Basic); any other gets 401 with `realm`.
  void guarded(const std::string& name, const std::string& realm, const std::string& user,
               const std::string& password);
  [[nodiscard]] std::string url(const std::string& name) const;
  // The address without its scheme, as a user types it.
  [[nodiscard]] std::string typed(const std::string& name) const;
  // Every request target it was asked for ("/name?query"), in order of
  // arrival, pages it does not serve included: what reached the server.
  [[nodiscard]] std::vector<std::string> requested() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string address_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  // Path -> content type, where it is not an HTML page.
  std::map<std::string, std::string> types_;
  // Path -> (realm, expected Authorization header).
  std::map<std::string, std::pair<std::string, std::string>> guards_;
  std::vector<std::string> requested_;
};

}  // namespace lumra::e2e
