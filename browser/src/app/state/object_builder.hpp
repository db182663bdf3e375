#pragma once

// Builds a JSON object by putting members straight into its map. The view
// model has thousands of members per push; initializer lists would build
// and convert a temporary array for each of them. Each member goes in with
// the end of the map as its hint, so adding them in name order (as the
// builders do) costs no search; any other order is only slower.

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
    map_->emplace_hint(map_->end(), key, nlohmann::json(std::forward<V>(v)));
    return *this;
  }

  [[nodiscard]] nlohmann::json take() { return std::move(value_); }

 private:
  nlohmann::json value_;
  nlohmann::json::object_t* map_;
};

}  // namespace lumra::app::state
