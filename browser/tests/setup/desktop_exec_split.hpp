/*
 * desktop_key finds a value within its group and undoes the file's escapes; split_exec then undoes
 * the quoting in that value. The order matters because a backslash used in the quoting is itself
 * escaped in the file. An absent key gives nullopt, and an unclosed quote simply runs to the end
 * of the text.
 */
#pragma once

// Reads a desktop entry back the way a desktop starts it: the key's value
// unescaped, then the Exec line split into arguments by its quoting rules,
// field codes dropped.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lumra::testing {

inline std::optional<std::string> desktop_key(const std::filesystem::path& file, const std::string& group,
                                              const std::string& key) {
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      current = line;
      continue;
    }
    // The first match in the group wins. Requiring the equals sign right after the key keeps a
    // longer key with the same beginning from matching.
    if (current != "[" + group + "]" || !line.starts_with(key + "=")) continue;
    std::string value, raw = line.substr(key.size() + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A backslash with nothing after it is kept as it is.
      if (raw[i] != '\\' || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const char c = raw[++i];
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return value;
  }
  return std::nullopt;
}

inline std::vector<std::string> split_exec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  // in_arg is kept apart from current so that a quoted empty string still yields an argument.
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ') {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '"') {
      quoted = true;
    } else {
      current += c;
    }
  }
  if (in_arg) args.push_back(current);
  std::vector<std::string> out;
  for (auto& arg : args) {
    // An argument such as %U goes entirely, while %% stays and becomes a single % below.
    if (arg.size() == 2 && arg[0] == '%' && arg[1] != '%') continue;  // a field code
    std::string unpercent;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      unpercent += arg[i];
      if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
    }
    out.push_back(unpercent);
  }
  return out;
}

}  // namespace lumra::testing
