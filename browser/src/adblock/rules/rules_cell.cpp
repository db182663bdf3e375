/*
 * The methods lock mutex_ and look at broken_ before rules_ is used, so a record left half changed
 * by a throwing change is not handed out. Callbacks run with the lock held and must not call back
 * into the same cell.
 */
#include "adblock/rules/rules_cell.hpp"

#include <mutex>

namespace lumra::adblock {

Rules RulesCell::copy() const {
  {
    std::shared_lock lock(mutex_);
    if (!broken_) return rules_;
  }
  // The block above has already released the lock here.
  return builtin_rules();
}

bool RulesCell::read(const std::function<void(const Rules&)>& read) const {
  std::shared_lock lock(mutex_);
  if (broken_) return false;
  read(rules_);
  return true;
}

bool RulesCell::replace(Rules rules) {
  std::unique_lock lock(mutex_);
  if (broken_) return false;
  rules_ = std::move(rules);
  return true;
}

bool RulesCell::modify(const std::function<void(Rules&)>& change) {
  std::unique_lock lock(mutex_);
  if (broken_) return false;
  try {
    change(rules_);
  } catch (...) {
    broken_ = true;
    throw;
  }
  return true;
}

bool RulesCell::broken() const {
  std::shared_lock lock(mutex_);
  return broken_;
}

RulesCell& current_rules_cell() {
  static RulesCell cell(builtin_rules());  // thread-safe first use
  return cell;
}

Rules current_rules() { return current_rules_cell().copy(); }

}  // namespace lumra::adblock
