/*
 * Test doubles for machine figures, user confirmation and random bytes. FakeFigures guards its
 * values with one mutex, so a test may change them while other threads read; each getter returns a
 * copy. FakeConfirmation and FakeRandom follow fields the test sets directly.
 */
#include "platform/system/fake/fake_machine.hpp"

namespace lumra::platform::system::fake {

std::optional<MemoryStatus> FakeFigures::memory() {
  std::lock_guard lock(mutex_);
  return memory_;
}

// A constant, so no lock is needed.
int FakeFigures::own_pid() { return kOwnPid; }

std::vector<int> FakeFigures::process_tree() {
  std::lock_guard lock(mutex_);
  // Our own pid always leads; with children 7 and 8 the tree is 1000, 7, 8.
  std::vector<int> tree{kOwnPid};
  tree.insert(tree.end(), children_.begin(), children_.end());
  return tree;
}

ProcessUsage FakeFigures::process_usage(int pid) {
  std::lock_guard lock(mutex_);
  auto found = usage_.find(pid);
  // find rather than operator[], so asking about an unknown pid adds no entry.
  return found == usage_.end() ? ProcessUsage{} : found->second;
}

std::string FakeFigures::process_image_name(int pid) {
  std::lock_guard lock(mutex_);
  auto found = names_.find(pid);
  return found == names_.end() ? std::string() : found->second;
}

unsigned FakeFigures::logical_processors() {
  std::lock_guard lock(mutex_);
  return processors_;
}

PowerStatus FakeFigures::power() {
  std::lock_guard lock(mutex_);
  return power_;
}

SessionLock FakeFigures::session_lock() {
  std::lock_guard lock(mutex_);
  return lock_;
}

void FakeFigures::set_memory(std::optional<MemoryStatus> value) {
  std::lock_guard lock(mutex_);
  memory_ = value;
}

void FakeFigures::set_children(std::vector<int> pids) {
  std::lock_guard lock(mutex_);
  children_ = std::move(pids);
}

void FakeFigures::set_usage(int pid, ProcessUsage value) {
  std::lock_guard lock(mutex_);
  usage_[pid] = value;
}

void FakeFigures::set_image_name(int pid, std::string name) {
  std::lock_guard lock(mutex_);
  names_[pid] = std::move(name);
}

void FakeFigures::set_processors(unsigned count) {
  std::lock_guard lock(mutex_);
  // At least one processor is reported, so code dividing by the count is spared a zero.
  processors_ = count == 0 ? 1 : count;
}

void FakeFigures::set_power(PowerStatus value) {
  std::lock_guard lock(mutex_);
  power_ = value;
}

void FakeFigures::set_session_lock(SessionLock value) {
  std::lock_guard lock(mutex_);
  lock_ = value;
}

ConsentResult FakeConfirmation::request_consent(const std::string& prompt) {
  prompts.push_back(prompt);
  return consent;
}

std::expected<void, PasswordCheckError> FakeConfirmation::check_password(const std::string& typed) {
  // Recorded before any check, so refused attempts show up too.
  checked.push_back(typed);
  if (!account_known) return std::unexpected(PasswordCheckError{PasswordCheckError::Kind::no_account, "no account"});
  if (typed != password) {
    return std::unexpected(PasswordCheckError{PasswordCheckError::Kind::wrong_password, "wrong password"});
  }
  return {};
}

std::expected<void, std::string> FakeRandom::fill(std::span<std::uint8_t> out) {
  if (failure) return std::unexpected(*failure);
  std::lock_guard lock(mutex_);
  // The counter carries on between calls and wraps after 255: two fills of three bytes give 0, 1,
  // 2 and then 3, 4, 5.
  for (auto& byte : out) byte = next_++;
  return {};
}

}  // namespace lumra::platform::system::fake
