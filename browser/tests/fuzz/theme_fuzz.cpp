// The theme file: whatever reads as a look is written back to a file that
// reads as the same look.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_corpus.hpp"
#include "settings/looks.hpp"

// Parses the bytes as a theme file and, for accepted input, checks that writing and parsing again
// gives an equal look. It then passes the look through the import step under a fixed name and
// checks that the result also writes to a readable file. The seeds are the presets, written by the
// same writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto look = settings::parse_theme_file(bytes);
  if (!look) return 0;
  const auto again = settings::parse_theme_file(settings::theme_file_text(*look));
  fuzz::check(again.has_value() && *again == *look, "a look reads back as written");
  // The import step is given a new name, so its result is only required to be readable, not equal
  // to the parsed look.
  const auto imported = settings::imported_look(*look, "Моя тема");
  fuzz::check(settings::parse_theme_file(settings::theme_file_text(imported)).has_value(), "an imported look writes a file");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  std::vector<std::string> seeds;
  for (const auto& preset : settings::theme_presets()) seeds.push_back(settings::theme_file_text(settings::preset_profile(preset)));
  return {.seeds = seeds,
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "0", "-1", "1e400", "\"version\"", "\"name\"",
                     "\"theme\"", "\"accent\"", "\"wallpaper\"", "\"dark\"", "\"light\"", "#ffffff", "#zzz",
                     "\\u0000", "\xFF"}};
}
