// Answers of the AI services: an answer taken from any body is valid UTF-8
// within its length, and a failure always has a text to show.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ai/chat_client.hpp"
#include "base/text.hpp"
#include "fuzz/fuzz_corpus.hpp"

namespace {

// Takes the outcome of either reader. On failure only the error text is looked at, since there is
// no answer to read then.
void check_outcome(const lumra::ai::ChatOutcome& outcome) {
  using namespace lumra;
  if (!outcome) {
    fuzz::check(!outcome.error().empty(), "a failure has a text");
    fuzz::check(base::is_valid_utf8(outcome.error()), "a failure text is UTF-8");
    return;
  }
  fuzz::check(base::is_valid_utf8(outcome->answer), "an answer is UTF-8");
  // Cutting the answer to the cap must change nothing: equal sizes mean it was already short
  // enough.
  fuzz::check(base::utf8_prefix(outcome->answer, ai::kAnswerChars).size() == outcome->answer.size(),
              "an answer keeps its length cap");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  check_outcome(lumra::ai::read_provider_answer(body, "model-x"));
  // The status is fixed at 200, so the fuzzed bytes reach this reader only as the body of a
  // successful reply.
  check_outcome(lumra::ai::read_free_answer(200, body));
  return 0;
}

lumra::fuzz::Corpus lumra::fuzz::fuzz_corpus() {
  // The last tokens aim at the UTF-8 checks: 0xFF occurs in no valid text, and 0xC3 alone is a
  // lead byte without its second byte.
  return {.seeds = {R"({"choices":[{"message":{"role":"assistant","content":"Привет"}}]})",
                    R"({"error":{"message":"quota"}})", "Просто текст ответа", ""},
          .tokens = {"{", "}", "[", "]", ",", ":", "\"", "null", "\"choices\"", "\"message\"", "\"content\"",
                     "\"error\"", "\"role\"", "\\u0000", "\\ud83d\\ude00", "\xFF", "\xC3", "\xF0\x9F\x98\x80", "\n"}};
}
