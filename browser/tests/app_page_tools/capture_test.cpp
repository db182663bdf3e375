/*
 * Checks how a page capture is sized, drawn, saved under a name and reported. The plain tests call
 * the saving, limiting and measuring functions directly, with a fake clock and temporary folders.
 * The app tests send a command or an event and follow it through: a script measures the page, its
 * answer comes back as a posted event, the hub has the view draw at the capped size, and the
 * outcome lands in the status. Posted events wait until a test hands them on, so settle() must run
 * before a drawing or its result can be seen.
 */
#include "app/page_tools/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "app/app_fixture.hpp"
#include "app/ui_bridge/command_handler.hpp"
#include "app/hub.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app::test {
namespace {

namespace fs = std::filesystem;
using page_tools::capture_limit;
using page_tools::save_capture;

// Reads in binary so that bytes compare unchanged. A file that can't be opened gives an empty
// string, not an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Counts the direct entries, subfolders included, without descending. A folder that doesn't exist
// makes the iterator throw.
std::size_t files_in(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(SaveCapture, SavesInTheSameSecondGetTheCounterAndALaterSecondThePlainName) {
  testing::TempDir folder;
  // The clock counts milliseconds, and the file name uses whole seconds: 1,700,000,000,500 ms
  // gives 1700000000, and the half second is dropped.
  base::FakeClock clock(1'700'000'000'500);
  const char* expected[] = {"lumra-1700000000.png", "lumra-1700000000-2.png", "lumra-1700000000-3.png"};
  for (const char* name : expected) {
    // The content repeats the expected name, so reading it back shows that this save's own bytes
    // went into this file.
    auto saved = save_capture(folder.path(), "png", std::string("picture ") + name, clock);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(saved->filename(), name);
    EXPECT_EQ(read_all(*saved), std::string("picture ") + name);
  }
  clock.advance(std::chrono::seconds(1));
  auto later = save_capture(folder.path(), "mhtml", std::string("page"), clock);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->filename(), "lumra-1700000001.mhtml");
}

TEST(SaveCapture, AFailedOrEmptyCaptureWritesNothing) {
  testing::TempDir folder;
  base::FakeClock clock;
  struct Case {
    const char* what;
    // Holds either the captured bytes or the engine's error text.
    platform::CaptureResult bytes;
    const char* error_holds;
  };
  // An engine error keeps its own text in the message, while an empty answer counts as a failure
  // although the engine reported none.
  const Case cases[] = {
      {"engine error", std::unexpected(std::string("snapshot failed")), "snapshot failed"},
      {"empty answer", std::string(), "пуст"},
  };
  for (const Case& c : cases) {
    auto saved = save_capture(folder.path(), "png", c.bytes, clock);
    ASSERT_FALSE(saved.has_value()) << c.what;
    EXPECT_NE(saved.error().find(c.error_holds), std::string::npos) << c.what << ": " << saved.error();
  }
  // Nothing at all may be left in the folder, not even an empty or partial file.
  EXPECT_EQ(files_in(folder.path()), 0u);
}

TEST(SaveCapture, AFolderThatTakesNoFilesIsAFailureWithoutThePath) {
  testing::TempDir base;
  // Two levels are missing, and the save must fail without creating either of them.
  const fs::path missing = base.path() / "gone" / "deeper";
  base::FakeClock clock;
  auto saved = save_capture(missing, "png", std::string("picture"), clock);
  ASSERT_FALSE(saved.has_value());
  // Without this check an empty message would pass the search for the path below.
  EXPECT_FALSE(saved.error().empty());
  EXPECT_EQ(saved.error().find(base.path().string()), std::string::npos) << saved.error();
  EXPECT_FALSE(fs::exists(missing));
}

TEST(CaptureLimit, SidesAreClampedAndTheAreaIsCapped) {
  struct Case {
    double w, h, want_w, want_h;
  };
  const Case cases[] = {
      {1280, 100000, 1280, 30000},                               // a long page keeps its top 30,000 px
      {0.5, 0.2, 1, 1},                                          // never below one pixel
      {800, 600, 800, 600},                                      // an ordinary page whole
      {30000, 30000, 30000, page_tools::kMaxCapturePixels / 30000},  // the area cap shortens the height
      {std::numeric_limits<double>::infinity(), std::nan(""), 1, 1},  // no real size: the least
  };
  for (const Case& c : cases) {
    const platform::Size got = capture_limit(c.w, c.h);
    EXPECT_EQ(got.w, c.want_w) << c.w << "x" << c.h;
    // The area cap divided by the width need not be whole, so the height is rounded down; rounding
    // up could push the area over the cap.
    EXPECT_EQ(got.h, std::floor(c.want_h)) << c.w << "x" << c.h;
    EXPECT_LE(got.w * got.h, page_tools::kMaxCapturePixels);
  }
}

// A zoomed page or a 2x screen is drawn in more device pixels than CSS
// pixels: the picture must stay inside the graphics library's 32,767 device
// pixels a side (a 40,000 px page at 110 % failed with "не хватило памяти"),
// and the status says how much of the page it holds.
TEST(CaptureLimit, DevicePixelsStayInsideThePictureLimitAndTheCutIsTold) {
  struct Case {
    double w, h, factor, want_w, want_h;
    const char* note;
  };
  // The side limit is divided by the factor and rounded down: 32767 / 1.1 gives 29788 and 32767 /
  // 1.25 gives 26213. At factor 2 it would allow 16383, but the area cap bites first: 1280 x 12500
  // is drawn as 2560 x 25000 device pixels.
  const Case cases[] = {
      {1280, 40000, 1.1, 1280, 29788, " (на снимке верхние 29788 из 40000 пикселей страницы)"},
      {1280, 40000, 2, 1280, 12500, " (на снимке верхние 12500 из 40000 пикселей страницы)"},
      {1280, 20000, 1.5, 1280, 20000, ""},
      {40000, 800, 1.25, 26213, 800, " (на снимке левые 26213 из 40000 пикселей ширины страницы)"},
      {800, 600, 0, 800, 600, ""},  // no usable factor: taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.factor);
    const platform::Size got = capture_limit(c.w, c.h, c.factor);
    EXPECT_EQ(got.w, c.want_w);
    EXPECT_EQ(got.h, c.want_h);
    // The factor falls back to 1 as in the last case; multiplying by 0 would let both side checks
    // pass for any size.
    const double f = c.factor > 0 ? c.factor : 1;
    EXPECT_LE(got.w * f, page_tools::kMaxPictureSide);
    EXPECT_LE(got.h * f, page_tools::kMaxPictureSide);
    // The note compares the page's size with the granted one. It is empty when nothing was cut,
    // and speaks of the top for a lost height and of the left for a lost width.
    EXPECT_EQ(page_tools::capture_cut_note({c.w, c.h}, got), c.note);
  }
}

TEST(MeasuredSize, OnlyAnObjectWithTwoPositiveNumbersCounts) {
  EXPECT_EQ(page_tools::measured_size(R"({"width":1280,"height":5000.5})"), (platform::Size{1280, 5000.5}));
  // A zero, a missing side, a number given as text, another JSON type and broken JSON all give no
  // value, and none of them throws.
  for (const char* bad : {R"({"width":0,"height":10})", R"({"width":10})", R"({"width":"10","height":10})", "null",
                          "[1,2]", "not json"})
    EXPECT_FALSE(page_tools::measured_size(bad).has_value()) << bad;
}

class CaptureCommands : public AppFixture {
 protected:
  void command(const std::string& json) { commands::handle_chrome_command(app(), json); }
  // Runs the loop's pending work and hands every posted event to the hub.
  void settle() {
    // Handling an event can queue more work and more events, so one pass is not enough. The fixed
    // number of rounds guarantees an end.
    for (int round = 0; round < 5; ++round) {
      loop.run_pending();
      for (AppEvent& e : posted()) handle_app_event(app(), std::move(e));
    }
  }
};

TEST_F(CaptureCommands, WithoutAPageTheToolsSaySo) {
  make_app();
  while (!app().tabs.list.empty()) app().tabs.list.pop_back();
  for (const char* cmd : {R"({"cmd":"screenshot"})", R"({"cmd":"savePage"})"}) {
    // Cleared each time, so the first command's message can't satisfy the check for the second.
    app().status.clear();
    command(cmd);
    EXPECT_EQ(app().status, "Сначала открой страницу.") << cmd;
  }
}

TEST_F(CaptureCommands, AScreenshotMeasuresThePageAndDrawsItCappedAndAFailedDrawingIsReported) {
  make_app();
  const std::uint64_t tab = open_tab("http://127.0.0.1:9/long");
  views().script_responder = [](const platform::fake::ViewRecord&, const platform::fake::ScriptCall& call)
      -> std::optional<platform::ScriptResult> {
    // Only the measuring script, known by its use of scrollHeight, gets the made-up size; for
    // other scripts the responder gives no answer of its own.
    if (call.source.find("scrollHeight") == std::string::npos) return std::nullopt;
    return std::string(R"({"width":1280,"height":100000})");
  };
  views().snapshot_result = std::unexpected(std::string("no picture"));
  // A panel is opened first so that its closing by the command can be seen.
  app().ui.open_panel = "downloads";
  command(R"({"cmd":"screenshot"})");
  // The measuring answer has not been handled yet, so the status still holds the opening message.
  EXPECT_EQ(app().status, "Готовлю скриншот страницы…");
  EXPECT_FALSE(app().ui.open_panel.has_value());
  settle();
  const auto& calls = tab_record(tab).calls;
  // The measured height of 100000 is cut to 30000 before the view is asked to draw.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "snapshot 1280x30000"), calls.end());
  EXPECT_EQ(app().status, "Не удалось сохранить скриншот: no picture");
}

TEST_F(CaptureCommands, APageTooLargeToDrawIsRefusedWithoutDrawing) {
  make_app();
  const std::uint64_t tab = open_tab("http://127.0.0.1:9/endless");
  // The request skips the measuring step. The refusal goes by the size asked for: the 100000 px
  // page above was cut and drawn, while 1,000,000 px is turned down although the same cut could
  // apply.
  handle_app_event(app(), CaptureRequest{tab, 1280, 1'000'000});
  EXPECT_EQ(app().status, "Не удалось сохранить скриншот: страница слишком большая для снимка");
  for (const std::string& call : tab_record(tab).calls) EXPECT_FALSE(call.starts_with("snapshot")) << call;
}

TEST_F(CaptureCommands, ASavedFileIsNamedInThePageByItsNameOnly) {
  make_app();
  const std::uint64_t tab = open_tab("http://127.0.0.1:9/page");
  handle_app_event(app(), StatusText{"Страница сохранена", "/home/someone/Downloads/LUMRA/lumra-1.mhtml", tab});
  EXPECT_EQ(app().status, "Страница сохранена: /home/someone/Downloads/LUMRA/lumra-1.mhtml");
  const auto& scripts = tab_record(tab).scripts;
  ASSERT_FALSE(scripts.empty());
  // The browser's own status shows the full path, but the script run in the page carries the last
  // part alone, so the user's folder names don't reach the page.
  EXPECT_NE(scripts.back().source.find("Страница сохранена: lumra-1.mhtml"), std::string::npos);
  EXPECT_EQ(scripts.back().source.find("someone"), std::string::npos);
}

}  // namespace
}  // namespace lumra::app::test
