// The installer's manifest and install record: a manifest never lists a
// path that leaves the install folder, and what the record's escaping
// writes reads back as the same text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_corpus.hpp"
#include "setup/install_record.hpp"
#include "setup/manifest.hpp"

// Uses the same bytes three ways: as a manifest, as an install record, and as a folder name to be
// escaped into a record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumra;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto files = setup::parse_manifest(text)) {
    for (const auto& file : *files) {
      const std::filesystem::path path(file);
      fuzz::check(!file.empty() && path.is_relative() && !path.has_root_path(), "a listed path is relative");
      // Walking a path gives its parts, so "a/../b" is caught by its middle part while a file
      // named "..a" passes.
      for (const auto& part : path) fuzz::check(part != ".." && part != ".", "a listed path stays in the folder");
    }
  }
  (void)setup::install_location_in(text);
  fuzz::check(setup::unescape_key_value(setup::escape_key_value(text)) == text, "a value reads back as escaped");
  // The escaped text must stay on one line: a raw line break in it would end the value early and
  // the folder read back would be cut.
  const std::string record = "[LUMRA]\nInstallLocation=" + setup::escape_key_value(text) + "\n";
  const auto location = setup::install_location_in(record);
  // An empty value counts as no location, so for empty text the reader must give nothing rather
  // than an empty string.
  fuzz::check(text.empty() ? !location : location == std::string(text), "the record gives back its folder");
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // The NUL token is built with its length, as a plain literal would end at the NUL and give an
  // empty token.
  return {.seeds = {"# LUMRA install manifest 1\nlumra\nlib/libx.so\nshare/icons/lumra.png\n",
                    "[LUMRA]\nDisplayName=LUMRA\nInstallLocation=/home/u/.local/share/lumra\nEstimatedSize=10\n"},
          .tokens = {"# LUMRA install manifest 1\n", "\n", "\r\n", "/", "..", ".", "//", "\\", "\\s", "\\n", "\\\\",
                     "InstallLocation=", "[LUMRA]", " ", std::string("\0", 1), "\xFF"}};
}
