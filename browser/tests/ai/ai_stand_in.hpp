#pragma once

// A chat service on 127.0.0.1 for the assistant's tests: answers every
// request (POST, the configured provider's form, or GET, the free
// service's) with the reply set last, and records what reached it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace lumra::testing {

class AiStandIn {
 public:
  struct Seen {
    std::string method;
    std::string target;  // path and query as sent, percent-encoding kept
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    [[nodiscard]] bool has_header(const std::string& name) const;
    [[nodiscard]] std::string header(const std::string& name) const;
  };
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;  // a redirect's target
    bool hang = false;     // no answer until the stand-in stops
  };
  static Reply with(int status, std::string body, std::string content_type = "application/json");
  static Reply redirect(int status, std::string location);
  static Reply silence();

  AiStandIn();
  ~AiStandIn();
  AiStandIn(const AiStandIn&) = delete;
  AiStandIn& operator=(const AiStandIn&) = delete;

  void reply(Reply r);
  // A chat-completions answer with this content (and model, when given).
  void answer(const std::string& content, const std::string& model = "");
  // "http://127.0.0.1:<port>"
  [[nodiscard]] std::string base() const;
  [[nodiscard]] std::vector<Seen> seen() const;
  // Waits until `n` requests arrived.
  bool wait_seen(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(60)) const;

 private:
  void handle(const void* request, void* response);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Reply reply_;
  std::vector<Seen> seen_;
  bool stopping_ = false;
};

}  // namespace lumra::testing
