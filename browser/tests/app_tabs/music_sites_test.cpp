// Music services: their tabs stay awake and may go through the music proxy.
#include <gtest/gtest.h>

#include "app/tabs/music_sites.hpp"

namespace lumra::app::tabs::test {
namespace {

TEST(MusicSites, HostsPathsAndTheirSpellings) {
  struct Case {
    const char* address;
    bool music;
  } cases[] = {
      {"https://open.spotify.com/track/1", true},
      {"  HTTPS://WWW.SoundCloud.com./artist  ", true},  // case, www., trailing dot, blanks
      {"http://music.yandex.ru:8080/album/1", true},      // a numeric port
      {"https://music.yandex.ru:/album/1", true},         // an empty port
      {"https://music.yandex.ru:80x/album/1", false},     // not a port: no such host
      {"https://notsoundcloud.com/", false},              // same letters, no dot before them
      {"https://radio.garden", true},                     // no path at all
      {"ftp://soundcloud.com/", false},
      {"soundcloud.com/track", false},
      {"", false},
      {"https://vk.com/audio123", true},
      {"https://m.vk.com/music/playlist", true},
      {"https://vk.com/feed", false},
      {"https://yandex.ru/music/", true},
      {"https://yandex.com/search?text=x", false},
      {"https://mail.yandex.ru/music", false},  // only the portal's main domains have the path rule
  };
  for (const Case& c : cases) EXPECT_EQ(is_music_site(c.address), c.music) << c.address;
}

}  // namespace
}  // namespace lumra::app::tabs::test
