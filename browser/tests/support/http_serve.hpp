#pragma once

// Starts a bound cpp-httplib server on its own thread and returns once it
// serves. A stop() that comes before the listen loop has begun is lost, and
// the join that follows would wait forever.

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace lumra::testing {

[[nodiscard]] inline std::thread serve_in_background(httplib::Server& server) {
  std::thread thread([&server] { server.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!server.is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The loop has ended without serving (the socket was not bound).
      thread.join();
      throw std::runtime_error("the local test server never started");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return thread;
}

}  // namespace lumra::testing
