#pragma once

// Builds a JSON object by putting members straight into its map. The view
// model has thousands of members per push; initializer lists would build
// and convert a temporary array for each of them.

#include <utility>

#include <nlohmann/json.hpp>

namespace lumra::app::state {

class ObjectBuilder {
 public:
  ObjectBuilder() : value_(nlohmann::json::object()), map_(&value_.get_ref<nlohmann::json::object_t&>()) {}
  ObjectBuilder(const ObjectBuilder&) = delete;
  ObjectBuilder& operator=(const ObjectBuilder&) = delete;

  template <class V>
  ObjectBuilder& add(const char* key, V&& v) {
    map_->emplace(key, nlohmann::json(std::forward<V>(v)));
    return *this;
  }

  [[nodiscard]] nlohmann::json take() { return std::move(value_); }

 private:
  nlohmann::json value_;
  nlohmann::json::object_t* map_;
};

}  // namespace lumra::app::state
