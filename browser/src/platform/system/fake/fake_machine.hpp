#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/secure_random.hpp"
#include "platform/system/system_figures.hpp"
#include "platform/system/user_confirmation.hpp"

namespace lumra::platform::system::fake {

// Figures the test sets. Processes missing from `usage` read as 0, missing
// from `image_names` as the empty text. Any thread.
class FakeFigures final : public SystemFigures {
 public:
  std::optional<MemoryStatus> memory() override;
  int own_pid() override;
  std::vector<int> process_tree() override;
  ProcessUsage process_usage(int pid) override;
  std::string process_image_name(int pid) override;
  unsigned logical_processors() override;
  PowerStatus power() override;
  SessionLock session_lock() override;

  void set_memory(std::optional<MemoryStatus> value);
  // The tree after our own pid.
  void set_children(std::vector<int> pids);
  void set_usage(int pid, ProcessUsage value);
  void set_image_name(int pid, std::string name);
  void set_processors(unsigned count);
  void set_power(PowerStatus value);
  void set_session_lock(SessionLock value);

  static constexpr int kOwnPid = 1000;

 private:
  std::mutex mutex_;
  std::optional<MemoryStatus> memory_{MemoryStatus{8ull << 30, 4ull << 30}};
  std::vector<int> children_;
  std::map<int, ProcessUsage> usage_;
  std::map<int, std::string> names_;
  unsigned processors_ = 4;
  PowerStatus power_{};
  SessionLock lock_ = SessionLock::unknown;
};

// A user whose password is `password`. The consent prompt answers
// `consent`; every prompt and checked password is recorded.
class FakeConfirmation final : public UserConfirmation {
 public:
  ConsentResult request_consent(const std::string& prompt) override;
  std::expected<void, PasswordCheckError> check_password(const std::string& typed) override;

  ConsentResult consent = ConsentResult::not_available;
  std::string password = "secret";
  bool account_known = true;
  std::vector<std::string> prompts{};
  std::vector<std::string> checked{};
};

// Predictable bytes (a running counter) so tests can compare outputs; a set
// `failure` makes fill fail with it.
class FakeRandom final : public SecureRandom {
 public:
  std::expected<void, std::string> fill(std::span<std::uint8_t> out) override;

  std::optional<std::string> failure{};

 private:
  std::mutex mutex_;
  std::uint8_t next_ = 0;
};

}  // namespace lumra::platform::system::fake
