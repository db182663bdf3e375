#pragma once

// CURRENT_RULES: the rules in force for the whole process, behind one
// reader-writer lock. Writers build, fingerprint and save a new record first
// and hold the write lock only to swap it in; readers hold the read lock only
// to copy the record or to match against it.

#include <functional>
#include <memory>
#include <shared_mutex>

#include "adblock/rules/rules.hpp"

namespace lumra::adblock {

class RulesCell {
 public:
  explicit RulesCell(Rules initial) : rules_(std::move(initial)) {}

  // A copy of the record; the built-in set once the cell is broken.
  [[nodiscard]] Rules copy() const;
  // Calls `read` under the read lock; false (without calling it) when broken.
  bool read(const std::function<void(const Rules&)>& read) const;
  // Swaps the record in; false when the cell is broken (the record stays).
  bool replace(Rules rules);
  // Changes the record in place under the write lock. A `change` that throws
  // leaves the cell broken for good (the record may be half changed), and
  // the exception goes on to the caller.
  bool modify(const std::function<void(Rules&)>& change);
  [[nodiscard]] bool broken() const;

 private:
  mutable std::shared_mutex mutex_;
  Rules rules_;
  bool broken_ = false;
};

// The process's cell, created holding the built-in set on first use.
[[nodiscard]] RulesCell& current_rules_cell();

// A copy of the rules in force (built-in ones when the cell is broken).
[[nodiscard]] Rules current_rules();

}  // namespace lumra::adblock
