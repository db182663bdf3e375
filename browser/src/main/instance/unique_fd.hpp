#pragma once

#include "base/unique_fd.hpp"

namespace lumra::instance {

using base::UniqueFd;

}  // namespace lumra::instance
