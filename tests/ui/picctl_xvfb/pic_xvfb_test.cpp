// The program's dialog of a cue picture, a slider and a thermometer on a
// real X server: it shows the headless pixels, a held press inverts the
// picture until the release, and a click in the slider's page area runs
// its action.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/dialog_program.h"
#include "tests/ui/picctl_xvfb/pic_probe.h"

namespace {

using namespace kit;

using PicXvfb = DialogProgramTest;

TEST_F(PicXvfb, ACuePictureASliderAndAThermometerInTheProgram) {
  const Snap store = dialogStore("KxPicStore", 200, 100);
  ASSERT_FALSE(HasFailure());

  const Session s = makeSession("pictures", "");
  pid_t pid = 0;
  const ::Window dialog = startShowing(s, std::string(kPicProbeScript) + " (pictures made) print", "Pictures", &pid);
  ASSERT_NE(dialog, 0u);
  expectShows(dialog, store, "the X server shows the headless pixels");

  const Pixel at = placement(dpy, dialog).first;
  // A pixel inside the picture's frame, and what it shows unpressed.
  const size_t inside = 25 * 200 + 30;
  const uint32_t plain = store.pixels[inside];
  auto pictureAt = [&] {
    const std::vector<uint32_t> px = clientArea(dpy, dialog, store);
    return px.size() == store.pixels.size() ? px[inside] : ~0u;
  };
  moveTo({at.x + 30, at.y + 25});
  press();
  EXPECT_TRUE(until([&] { return pictureAt() == (plain ^ 0xFFFFFF); })) << "pressed: inverted";
  release();
  EXPECT_TRUE(until([&] { return pictureAt() == plain; })) << "released: restored";
  EXPECT_TRUE(until([&] {
    const std::string log = readAll(s.feLog());
    return log.find("pic down") != std::string::npos && log.find("pic up") != std::string::npos;
  })) << s.logs();

  // The bar runs from 10 to 190 with its thumb in the middle: 170 is page-down area.
  click({at.x + 170, at.y + 68});
  EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("slider part 3 value 500") != std::string::npos; }))
      << s.logs();
  expectClosesMarked(pid, s, "pictures made");
}

}  // namespace
