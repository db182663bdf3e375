#pragma once

// The rows of every UI command: owner, members with their kinds, whether a
// member is required and what a missing one defaults to, and the second
// names of the commands that carry one. Only the parser reads it.

#include <optional>
#include <string_view>
#include <vector>

#include "app/command/command.hpp"

namespace lumra::app::chrome::table {

enum class Kind : std::uint8_t { text, count, signed_int, real, flag, true_only, array, any };
enum class Need : std::uint8_t { optional, required, required_non_empty };

struct MemberSpec {
  std::string_view name;
  Kind kind = Kind::text;
  Need need = Need::optional;
  std::optional<std::string_view> fallback{};  // the default, written in the member's kind
  std::string_view fallback_member{};          // default: the value of this other member
};

// How a command uses its second name.
enum class SubRule : std::uint8_t {
  none,
  listed,  // only the names of its sub-rows; any other drops the message
  open,    // any name is passed on
};

struct CommandSpec {
  std::string_view name;
  Owner owner = Owner::bridge;
  std::vector<MemberSpec> members{};
  SubRule sub_rule = SubRule::none;
  std::string_view sub_member{};  // the member holding the second name
  std::string_view alias_of{};    // non-empty: runs this command instead
};

struct SubSpec {
  std::string_view command;
  std::string_view sub;
  std::vector<MemberSpec> members{};
};

[[nodiscard]] const CommandSpec* find_command(std::string_view name);
[[nodiscard]] const SubSpec* find_sub(std::string_view command, std::string_view sub);
[[nodiscard]] const std::vector<CommandSpec>& commands();
// The switch names of "toggle".
[[nodiscard]] bool is_toggle_switch(std::string_view name);

}  // namespace lumra::app::chrome::table
