#include "main/engine_check.hpp"

namespace lumra::entry {

EngineCheck check_engine() { return EngineCheck{.found = true, .report = {}}; }

}  // namespace lumra::entry
