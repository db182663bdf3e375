/*
 * Runs an HTTP server on a loopback port in a background thread, so tests make real requests and
 * read back what arrived. Server threads enter through handle(), which records the request and
 * copies the current reply under one mutex; the test's thread sets replies and reads the record
 * under the same mutex. One condition variable wakes both a test waiting for requests and a
 * handler holding back its answer. Destruction relies on the second: held handlers have to return
 * before the thread is joined.
 */
#include "ai_stand_in.hpp"
#include "support/http_serve.hpp"

#include <httplib.h>

#include <cctype>

#include <nlohmann/json.hpp>

namespace lumra::testing {
namespace {

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool AiStandIn::Seen::has_header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return true;
  return false;
}

std::string AiStandIn::Seen::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return v;
  return {};
}

AiStandIn::AiStandIn() : server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(1);
  server_->set_payload_max_length(64 * 1024 * 1024);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(&req, &res); };
  // Any path, line feeds included (the free service's prompt is the path).
  server_->Get(R"([\s\S]*)", handler);
  server_->Post(R"([\s\S]*)", handler);
  // Binding comes before the thread starts, so base() has its port as soon as the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = ::lumra::testing::serve_in_background(*server_);
}

AiStandIn::~AiStandIn() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a handler that has just tested stopping_ can't fall asleep after the
    // notification and miss it.
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

void AiStandIn::handle(const void* request, void* response) {
  const auto& req = *static_cast<const httplib::Request*>(request);
  auto& res = *static_cast<httplib::Response*>(response);
  Seen s{req.method, req.target, req.body, {}};
  for (const auto& [k, v] : req.headers) s.headers.emplace_back(k, v);
  std::unique_lock lock(mutex_);
  // Recorded before any answer, so a client holding its reply finds its request in seen(), and
  // silent requests count too.
  seen_.push_back(std::move(s));
  const Reply r = reply_;
  changed_.notify_all();
  if (r.hang) {
    // Waiting releases the mutex, so reply(), seen() and other requests go on meanwhile.
    changed_.wait(lock, [this] { return stopping_; });
    return;
  }
  res.status = r.status;
  if (!r.location.empty()) res.set_header("Location", r.location);
  res.set_content(r.body, r.content_type);
}

AiStandIn::Reply AiStandIn::with(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

AiStandIn::Reply AiStandIn::redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.location = std::move(location);
  return r;
}

AiStandIn::Reply AiStandIn::silence() {
  Reply r;
  r.hang = true;
  return r;
}

void AiStandIn::reply(Reply r) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(r);
}

void AiStandIn::answer(const std::string& content, const std::string& model) {
  // The extra brace pair around the index/message object makes "choices" an array of one object.
  nlohmann::json body = {{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
  if (!model.empty()) body["model"] = model;
  reply(with(200, body.dump()));
}

std::string AiStandIn::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<AiStandIn::Seen> AiStandIn::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

// Counts from construction, not from the previous call; false means the limit passed first.
bool AiStandIn::wait_seen(std::size_t n, std::chrono::seconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return seen_.size() >= n; });
}

}  // namespace lumra::testing
