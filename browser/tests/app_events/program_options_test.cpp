/*
 * Sends one faulting event through a LoopDriver set up with program_loop_options() and checks that
 * the resulting lines reach a real log file in the right order.
 */
#include "app/events/program_options.hpp"

#include <gtest/gtest.h>

#include "app_events/loop_fixture.hpp"
#include "base/log.hpp"
#include "base/log_panic.hpp"
#include "support/temp_dir.hpp"

namespace lumra::app {
namespace {

// One fault in the real program: the panic hook's lines, then the guard's.
TEST(ProgramOptionsTest, AFaultIsLoggedByTheHookAndThenByTheGuard) {
  lumra::testing::TempDir dir;
  const auto log_file = dir.path() / "lumra.log";
  // The log path belongs to the process, not to this test: it is cleared before use, and again
  // after the event so later logging does not go to the temporary folder.
  base::reset_log_path_for_testing();
  ASSERT_TRUE(base::set_log_path(log_file));

  testing::RecordingHandler handler;
  LoopDriver driver(handler, std::make_shared<LoopShared>(0), program_loop_options());
  handler.throw_plan = {true};
  (void)driver.on_app_event(PageText{"x"});
  base::reset_log_path_for_testing();

  const std::string log = lumra::testing::read_file(log_file);
  const auto panic = log.find("ERROR ПАНИКА v1.3.2: handler fault | место неизвестно\r\n");
  const auto trace = log.find("ERROR backtrace:\r\n");
  const auto guard = log.find("ERROR событие обработано с паникой (1/3), fail fast предотвращён\r\n");
  // These checks must come first: npos is the largest size value, so a missing guard line would
  // pass the order check below.
  ASSERT_NE(panic, std::string::npos) << log;
  ASSERT_NE(trace, std::string::npos) << log;
  ASSERT_NE(guard, std::string::npos) << log;
  EXPECT_LT(panic, trace);
  EXPECT_LT(trace, guard);
}

}  // namespace
}  // namespace lumra::app
