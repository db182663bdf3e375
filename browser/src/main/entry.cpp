#include "main/entry.hpp"

namespace lumra::entry {

int main_entry(int /*argc*/, char** /*argv*/) { return 0; }

}  // namespace lumra::entry
