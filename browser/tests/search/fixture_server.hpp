#pragma once

// The engines' result pages for tests: fixture files (or generated pages)
// served on 127.0.0.1 by path, every request remembered.

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumra::search::test {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(LUMRA_TESTS_DIR) / "search" / "fixtures" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SeenRequest {
  std::string target;  // path and query as sent
  std::string user_agent;
  std::string language;
};

class EngineServer {
 public:
  EngineServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.target, req.get_header_value("User-Agent"), req.get_header_value("Accept-Language")});
      auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopping a server whose loop has not started yet would leave the loop running.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~EngineServer() {
    server_.stop();
    thread_.join();
  }
  EngineServer(const EngineServer&) = delete;
  EngineServer& operator=(const EngineServer&) = delete;

  // "/search" (first engine), "/html/" and "/lite/".
  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    pages_[path] = std::move(body);
  }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::vector<SeenRequest> seen_;
};

}  // namespace lumra::search::test
