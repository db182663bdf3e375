/*
 * Decides from a file's name and address whether a download may proceed. The name check yields a
 * reason to block or nothing; the full decision combines it with the guard switch and a set of
 * addresses allowed once. That set is changed by the call: using a pass removes it, so the order
 * of calls in a test matters.
 */
#include "downloads/vetting.hpp"

#include <gtest/gtest.h>

namespace lumra::downloads {
namespace {

struct NameCase {
  const char* path;
  const char* url;
  const char* reason;  // nullptr: allowed
};

// Written as byte escapes because the characters are invisible and would reorder the text of this
// line in an editor.
const std::string kRtl = "\xE2\x80\xAE";
const std::string kLtr = "\xE2\x80\xAD";
const char* kDirection = "в имени файла есть невидимый символ, меняющий направление текста";

TEST(VetDownloadName, FollowsTheGuardTable) {
  // These strings must outlive the table, which keeps only their c_str() pointers. Both names end
  // in harmless extensions, so the direction character alone is what blocks them.
  const std::string rtl_name = "/d/invoice" + kRtl + "fdp.txt";
  const std::string ltr_name = "/d/a" + kLtr + ".png";
  // The last extension decides, without regard to case, and is reported in lower case: x.exe.pdf
  // passes, App.APPX does not. A document extension before it makes it a double one, while .tar
  // does not count as such. The address is used only if the path has no name: notes.txt?file=a.exe
  // is cut at the question mark and passes as notes.txt.
  const NameCase cases[] = {
      {"/home/u/Downloads/setup.exe", "https://x/setup.exe", "исполняемый файл .exe"},
      {"/d/Report.PDF.exe", "", "двойное расширение .pdf.exe — так маскируют программы"},
      {"/d/archive.tar.exe", "", "исполняемый файл .exe"},
      {"/d/photo.jpg", "", nullptr},
      {"/d/song.mp3.txt", "", nullptr},
      {"/d/README", "", nullptr},
      {"/d/pack.docx.msix", "", "двойное расширение .docx.msix — так маскируют программы"},
      {"/d/App.APPX", "", "исполняемый файл .appx"},
      {"/d/x.exe.pdf", "", nullptr},
      {"C:\\Users\\u\\Downloads\\tool.Scr", "", "исполняемый файл .scr"},
      {rtl_name.c_str(), "", kDirection},
      {ltr_name.c_str(), "", kDirection},
      // No name in the path: the address's last segment, without query and fragment.
      {"/d/", "https://host/get/Setup.EXE?v=2#x", "исполняемый файл .exe"},
      {"", "https://host/get/notes.txt?file=a.exe", nullptr},
      {"", "setup.bat", "исполняемый файл .bat"},
      {"/d/.exe", "", "исполняемый файл .exe"},
      // What runs on this desktop: scripts, launchers, images and packages.
      {"/d/install.sh", "", "исполняемый файл .sh"},
      {"/d/Player.desktop", "", "исполняемый файл .desktop"},
      {"/d/Editor-1.2-x86_64.AppImage", "", "исполняемый файл .appimage"},
      {"/d/driver.run", "", "исполняемый файл .run"},
      {"/d/tool_1.0_amd64.deb", "", "исполняемый файл .deb"},
      {"/d/tool-1.0.x86_64.RPM", "", "исполняемый файл .rpm"},
      {"/d/setup.py", "", "исполняемый файл .py"},
      {"/d/game.jar", "", "исполняемый файл .jar"},
      {"/d/invoice.pdf.sh", "", "двойное расширение .pdf.sh — так маскируют программы"},
      {"/d/notes.shtml", "", nullptr},
      {"/d/report.pyc.txt", "", nullptr},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    const auto reason = vet_download_name(c.path, c.url);
    if (c.reason) {
      // Must be an ASSERT, since the next line dereferences the reason.
      ASSERT_TRUE(reason.has_value());
      EXPECT_EQ(*reason, c.reason);
    } else {
      EXPECT_FALSE(reason.has_value()) << *reason;
    }
  }
}

TEST(VetDownload, GuardOffLetsProgramsThrough) {
  AllowOnceSet allow;
  const VetDecision d = vet_download({"/d/setup.exe", "https://x/setup.exe", false}, allow);
  EXPECT_EQ(d.verdict, Verdict::allow);
}

// The address in other letter case is blocked and leaves the pass unspent. The exact address then
// uses it up, still giving the reason it would have been blocked for, and a repeat is blocked
// again.
TEST(VetDownload, AllowOncePassesExactlyOnceForTheExactAddress) {
  AllowOnceSet allow{"https://x/setup.exe"};
  EXPECT_EQ(vet_download({"/d/setup.exe", "https://x/SETUP.exe", true}, allow).verdict, Verdict::block);
  const VetDecision once = vet_download({"/d/setup.exe", "https://x/setup.exe", true}, allow);
  EXPECT_EQ(once.verdict, Verdict::allow_once);
  EXPECT_EQ(once.reason, "исполняемый файл .exe");
  EXPECT_TRUE(allow.empty());
  const VetDecision again = vet_download({"/d/setup.exe", "https://x/setup.exe", true}, allow);
  EXPECT_EQ(again.verdict, Verdict::block);
}

// A pass is spent only on a name that would be blocked, so here the verdict is a plain allow and
// the set keeps its entry.
TEST(VetDownload, HarmlessNamesKeepTheirPass) {
  AllowOnceSet allow{"https://x/a.pdf"};
  EXPECT_EQ(vet_download({"/d/a.pdf", "https://x/a.pdf", true}, allow).verdict, Verdict::allow);
  EXPECT_EQ(allow.size(), 1u);
}

}  // namespace
}  // namespace lumra::downloads
