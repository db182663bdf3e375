#pragma once

// The three files the local userscripts folder starts with.

#include <filesystem>

namespace lumra::app {

// Creates the folder and writes "README.txt", "music-region.js" and
// "music-background.js" where no file of that name exists; never
// overwrites, errors ignored.
void seed_userscripts_folder(const std::filesystem::path& folder);

}  // namespace lumra::app
