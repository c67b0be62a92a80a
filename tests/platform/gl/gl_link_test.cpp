// Only libplatform.so brings OpenGL in: the file-dialog program, which links
// the layer from archives, still needs no shared library but the C library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/checker.h"

namespace {

std::vector<std::string> needed(const std::string& file) {
  const checker::Run r = checker::run({"readelf", "-d", file});
  EXPECT_TRUE(checker::passed(r));
  std::vector<std::string> out;
  const std::string mark = "Shared library: [";
  for (size_t at = r.out.find(mark); at != std::string::npos; at = r.out.find(mark, at + 1)) {
    size_t from = at + mark.size();
    out.push_back(r.out.substr(from, r.out.find(']', from) - from));
  }
  return out;
}

bool startsWithAny(const std::string& s, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes)
    if (s.rfind(p, 0) == 0) return true;
  return false;
}

TEST(GlLink, TheFileDialogProgramNeedsOnlyTheCLibrary) {
  const std::vector<std::string> libs = needed(KX_PROGRAM_DIR "/FilePickerHost");
  ASSERT_FALSE(libs.empty());
  for (const std::string& lib : libs)
    // The sanitizers' run-times come with a sanitized build.
    EXPECT_TRUE(startsWithAny(lib, {"libc.so", "libm.so", "libdl.so", "libpthread.so", "librt.so", "ld-linux",
                                    "libasan.so", "libubsan.so"}))
        << lib;
}

TEST(GlLink, TheLayerLibraryLinksGlEglAndGlu) {
  const std::vector<std::string> libs = needed(KX_PROGRAM_DIR "/libplatform.so");
  auto has = [&](std::initializer_list<const char*> names) {
    for (const std::string& lib : libs)
      if (startsWithAny(lib, names)) return true;
    return false;
  };
  EXPECT_TRUE(has({"libGL.so", "libOpenGL.so"}));
  EXPECT_TRUE(has({"libEGL.so"}));
  EXPECT_TRUE(has({"libGLU.so"}));
}

}  // namespace
