#include "gtk_fixture.hpp"

namespace lumra::platform::e2e {
namespace {

// What would put another document into a view: a frame and a download,
// then a navigation away.
std::string frame_and_download(const LocalServer& server, const std::string& tag) {
  return "var f = document.createElement('iframe'); f.src = '" + server.url("/frame-" + tag) +
         "'; document.body.appendChild(f);"
         "var a = document.createElement('a'); a.href = '" + server.url("/file-" + tag) +
         "'; a.download = 'f.bin'; document.body.appendChild(a); a.click(); 1";
}
std::string navigate_away(const LocalServer& server, const std::string& tag) {
  return "location.href = '" + server.url("/away-" + tag) + "'; 1";
}

TEST_F(GtkE2e, UiViewKeepsItsDocumentAndRefusesEverythingElse) {
  for (const char* tag : {"ui", "tab"}) {
    server.page(std::string("/frame-") + tag, "<script>window.ipc.postMessage('frame')</script>");
    server.page(std::string("/file-") + tag, std::string(64, 'x'), "application/octet-stream");
    server.page(std::string("/away-") + tag, "<script>window.ipc.postMessage('away')</script>");
  }
  // The UI document has an ordinary address here, so nothing but the lock
  // (no mixed-content rule) stands between it and the server.
  WebView& ui = create({.role = ViewRole::ui,
                        .html = "<body><script>window.ipc.postMessage('ui ready')</script></body>",
                        .html_base_url = server.url("/ui")});
  ASSERT_TRUE(wait_message("ui ready"));
  EXPECT_EQ(message("ui ready")->sender_url, server.url("/ui"));
  EXPECT_EQ(message("ui ready")->view_id, ui.id());
  // A tab view doing the same is the control: its requests show how soon
  // the engine issues them.
  WebView& tab = create({.html = "<body></body>", .html_base_url = server.url("/tab")});
  ASSERT_TRUE(wait([&] { return finished.size() >= 2; }));

  ui.run_script(frame_and_download(server, "ui"), ScriptWorld::page);
  tab.run_script(frame_and_download(server, "tab"), ScriptWorld::page);
  // The tab's download is cancelled as soon as it starts (no download target
  // is set here), so whether its request reaches the server is a race: only
  // its frame is the control.
  ASSERT_TRUE(wait([&] { return server.was_hit("/frame-tab"); }));
  ui.run_script(navigate_away(server, "ui"), ScriptWorld::page);
  tab.run_script(navigate_away(server, "tab"), ScriptWorld::page);
  ASSERT_TRUE(wait([&] { return server.was_hit("/away-tab"); }));
  // One more round trip to the UI page: it is still its first document.
  ScriptResult where = std::string();
  bool answered = false;
  ui.run_script("location.href", ScriptWorld::page, [&](ScriptResult r) {
    where = std::move(r);
    answered = true;
  });
  ASSERT_TRUE(wait([&] { return answered; }));
  EXPECT_EQ(where.value_or(""), "\"" + server.url("/ui") + "\"");
  EXPECT_EQ(ui.url(), server.url("/ui"));
  EXPECT_FALSE(server.was_hit("/frame-ui"));
  EXPECT_FALSE(server.was_hit("/file-ui"));
  EXPECT_FALSE(server.was_hit("/away-ui"));
  for (const auto& m : messages) {
    if (m.view_id == ui.id()) {
      EXPECT_EQ(m.text, "ui ready") << m.sender_url;
    }
  }
}

TEST_F(GtkE2e, UiViewAcceptsMessagesOnlyFromItsDocument) {
  // The lock admits no frame and no other document, and a page cannot
  // claim another sender: what reaches the core is the UI document's own.
  WebView& ui = create({.role = ViewRole::ui,
                        .html = "<body><script>window.ipc.postMessage('genuine')</script></body>",
                        .html_base_url = "lumra://ui/"});
  ASSERT_TRUE(wait_message("genuine"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front().view_id, ui.id());
  EXPECT_EQ(messages.front().sender_url, "lumra://ui/");
  EXPECT_TRUE(messages.front().main_frame);
  EXPECT_FALSE(messages.front().privileged);
}

}  // namespace
}  // namespace lumra::platform::e2e
