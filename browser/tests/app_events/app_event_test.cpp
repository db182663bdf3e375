/*
 * Pins down the AppEvent variant: the fixed number of each alternative in variant order, names
 * that do not repeat, and payloads that survive a move. Adding or removing an alternative fails
 * the number test until its expected list is brought in line.
 */
#include "app/events/app_event.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lumra::app {
namespace {

// Expands to the kNumber of alternative 0, 1, 2 and so on, so the result follows variant order and
// is not sorted.
template <std::size_t... I>
std::vector<std::uint32_t> numbers_in_order(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, AppEvent>::kNumber...};
}

TEST(AppEventTest, VariantsCarryTheirFixedNumbersInOrder) {
  const auto numbers = numbers_in_order(std::make_index_sequence<std::variant_size_v<AppEvent>>{});
  std::vector<std::uint32_t> expected;
  // The gap at 15 shifts what follows: from 16 up a number is one more than its variant index, so
  // 18 sits at index 17.
  for (std::uint32_t n = 0; n <= 42; ++n) {
    if (n != 15) expected.push_back(n);
  }
  EXPECT_EQ(numbers, expected);

  EXPECT_EQ(event_number(WarpProxy{}), 18u);
  EXPECT_EQ(event_number(UserscriptUrl{}), 27u);
  EXPECT_EQ(event_number(QuitRequested{}), 36u);
  EXPECT_EQ(event_name(WarpProxy{}), "WarpProxy");
  EXPECT_EQ(event_name(QuitRequested{}), "QuitRequested");
  EXPECT_EQ(event_name(MouseGesture{}), "MouseGesture");
  EXPECT_EQ(event_name(UrlChanged{}), "UrlChanged");
  EXPECT_EQ(event_name(IconChanged{}), "IconChanged");
  EXPECT_EQ(event_name(GmCookies{}), "GmCookies");
  EXPECT_EQ(event_name(ChromeIpc{}), "ChromeIpc");
}

TEST(AppEventTest, NamesAreDistinct) {
  // A repeated name is dropped by the set, which leaves it smaller than the variant.
  std::set<std::string_view> names;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (names.insert(event_name(AppEvent(std::in_place_index<I>))), ...);
  }(std::make_index_sequence<std::variant_size_v<AppEvent>>{});
  EXPECT_EQ(names.size(), std::variant_size_v<AppEvent>);
}

TEST(AppEventTest, PayloadsMoveWithTheEvent) {
  // The -1 is a signed total and must come through the move unchanged.
  AppEvent event = DownloadUpdate{DownloadState{"paused", 4, 10, -1, 0}};
  AppEvent moved = std::move(event);
  const auto& state = std::get<DownloadState>(std::get<DownloadUpdate>(moved).event);
  EXPECT_EQ(state.state, "paused");
  EXPECT_EQ(state.total, -1);
  AppEvent failed = UpdateAvailable{std::unexpected(std::string("релизы ещё не опубликованы"))};
  EXPECT_FALSE(std::get<UpdateAvailable>(failed).result.has_value());
}

}  // namespace
}  // namespace lumra::app
