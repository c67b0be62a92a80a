// The file-dialog program, which links the layer from archives, needs no
// shared library but the C library; the layer's own library loads OpenGL
// only when a context is wanted.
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
  const std::vector<std::string> libs = needed(kxPath(KX_PROGRAM_DIR, "/FilePickerHost"));
  ASSERT_FALSE(libs.empty());
  for (const std::string& lib : libs)
    // The sanitizers' run-times come with a sanitized build.
    EXPECT_TRUE(startsWithAny(lib, {"libc.so", "libm.so", "libdl.so", "libpthread.so", "librt.so", "ld-linux",
                                    "libasan.so", "libubsan.so", "libclang_rt.asan"}))
        << lib;
}

// The layer takes OpenGL, EGL and GLX at the first context (the wgl tests
// draw through them): a program that never draws with GL, as most starts
// never do, neither maps nor relocates them. A program or plug-in drawing
// with GL or GLU links them itself.
TEST(GlLink, TheLayerLibraryLoadsGlOnlyWhenAContextIsWanted) {
  const std::vector<std::string> libs = needed(kxPath(KX_PROGRAM_DIR, "/libplatform.so"));
  ASSERT_FALSE(libs.empty());
  for (const std::string& lib : libs)
    EXPECT_FALSE(startsWithAny(lib, {"libGL.so", "libOpenGL.so", "libGLX.so", "libEGL.so", "libGLU.so",
                                     "libGLdispatch.so"}))
        << lib;
}

}  // namespace
