/*
 * Ties the choice of software painting to whether the machine has a graphics device. Detection is
 * tried on made-up device directories, then real views are created and their WebKit policy is read
 * back. The second part depends on the machine's own /dev, so it runs only where no device is
 * found.
 */
#include <webkit2/webkit2.h>

#include "gtk_fixture.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "support/temp_dir.hpp"

namespace lumra::platform::e2e {
namespace {

// The cast to a reference throws if the view is not the GTK one, so a wrong type cannot pass
// unnoticed.
WebKitHardwareAccelerationPolicy policy_of(WebView& view) {
  auto& real = dynamic_cast<gtk::GtkWebView&>(view);
  return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(real.widget()));
}

TEST(GraphicsDevice, FoundByItsDeviceNodeOnly) {
  struct Case {
    // A trailing slash means a directory, others are files; dri/ or dri/by-path/ alone is not a
    // device.
    std::vector<std::string> files;
    bool present;
  };
  const Case cases[] = {
      {{}, false},
      {{"dri/"}, false},
      {{"dri/by-path/"}, false},
      {{"dri/renderD128"}, true},
      {{"dri/card0"}, true},
      {{"nvidiactl"}, true},
      {{"null", "fb0"}, false},
  };
  for (const auto& c : cases) {
    lumra::testing::TempDir dev;
    for (const auto& f : c.files) {
      if (f.ends_with('/')) {
        std::filesystem::create_directories(dev / f);
      } else {
        // Writing dri/card0 needs its dri directory first.
        std::filesystem::create_directories((dev / f).parent_path());
        lumra::testing::write_file(dev / f, "");
      }
    }
    EXPECT_EQ(gtk::graphics_device_present(dev.path()), c.present) << (c.files.empty() ? "" : c.files.front());
  }
}

// Compositing on a software rasteriser costs each page's process its GL
// threads and buffers: without a device, pages paint in software like the
// UI page, and they still show and run their scripts.
TEST_F(GtkE2e, PagesPaintInSoftwareWithoutAGraphicsDevice) {
  if (gtk::graphics_device_present("/dev")) GTEST_SKIP() << "this machine has a graphics device";
  server.page("/page", "<body style='transform: rotateY(10deg)'><script>window.ipc.postMessage('page ready')"
                       "</script></body>");
  WebView& ui = create({.role = ViewRole::ui, .html = "<body></body>", .html_base_url = "lumra://ui/"});
  WebView& tab = create({.url = server.url("/page")});
  // The message proves that the page loaded and ran its script before the policies are read.
  ASSERT_TRUE(wait_message("page ready"));
  EXPECT_EQ(policy_of(ui), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(policy_of(tab), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace
}  // namespace lumra::platform::e2e
