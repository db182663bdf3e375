/*
 * Runs a small HTTP server on a background thread and answers each GET from in-memory maps keyed
 * by path. The test thread fills those maps and reads the request log while the server's threads
 * run the handler, so one mutex covers them all. Pages can therefore be added after the server has
 * started.
 */
#include "local_site.hpp"
#include "support/http_serve.hpp"

#include <httplib.h>

namespace lumra::e2e {

LocalSite::LocalSite(const std::string& address)
    : server_(std::make_unique<httplib::Server>()), address_(address) {
  // One request per connection, so an idle browser connection does not hold a worker thread.
  server_->set_keep_alive_max_count(1);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    // Logged before any lookup, so 401 and 404 answers count too; the target keeps the query,
    // while the maps are searched by path alone.
    requested_.push_back(req.target);
    if (auto guard = guards_.find(req.path); guard != guards_.end()) {
      if (req.get_header_value("Authorization") != guard->second.second) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"" + guard->second.first + "\"");
        res.set_content("<!DOCTYPE html><title>Нет доступа</title><p>401</p>", "text/html; charset=utf-8");
        return;
      }
    }
    auto it = pages_.find(req.path);
    if (it == pages_.end()) {
      res.status = 404;
      return;
    }
    auto type = types_.find(req.path);
    res.set_content(it->second, type != types_.end() ? type->second : "text/html; charset=utf-8");
  });
  // Binding comes before the thread starts, so the port is known once the constructor returns.
  port_ = server_->bind_to_any_port(address_);
  thread_ = ::lumra::testing::serve_in_background(*server_);
}

LocalSite::~LocalSite() {
  // Stopping ends the listening loop; without it the join would wait forever.
  server_->stop();
  thread_.join();
}

void LocalSite::page(const std::string& name, const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex_);
  pages_["/" + name] = "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head><body style=\"font:16px sans-serif;margin:40px;background:#fdfdf8\">" + body +
                       "</body></html>";
}

void LocalSite::document(const std::string& name, const std::string& html) {
  std::lock_guard lock(mutex_);
  pages_["/" + name] = html;
}

void LocalSite::file(const std::string& name, const std::string& bytes, const std::string& type) {
  std::lock_guard lock(mutex_);
  pages_["/" + name] = bytes;
  types_["/" + name] = type;
}

void LocalSite::guarded(const std::string& name, const std::string& realm, const std::string& user,
                        const std::string& password) {
  std::lock_guard lock(mutex_);
  // Keeps only the header's value: user "a" with password "b" gives "Basic YTpi".
  guards_["/" + name] = {realm, httplib::make_basic_authentication_header(user, password).second};
}

std::string LocalSite::url(const std::string& name) const { return "http://" + typed(name); }

std::string LocalSite::typed(const std::string& name) const {
  return address_ + ":" + std::to_string(port_) + "/" + name;
}

std::vector<std::string> LocalSite::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

}  // namespace lumra::e2e
