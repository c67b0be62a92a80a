// KestrunePreview as the desktop starts it: thumbnails checked by an
// independent python3 reader and by pngcheck, corrupt documents refused with
// no output and bounded memory, and the desktop files it ships with.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "preview_docs.h"
#include "tests/kit/checker.h"

namespace {

namespace fs = std::filesystem;
using namespace preview_docs;

const std::string kProgram = kxPath(KX_PROGRAM_DIR, "/KestrunePreview");

// The size stays a string, so it reaches the command line exactly as written. The argument order
// is the one the desktop entry's Exec line is held to further down: -s, size, document, picture.
checker::Run thumbnail(const std::string& doc, const std::string& png, const std::string& size = "128") {
  return checker::run({kProgram, "-s", size, doc, png});
}

// Nothing at the output path, nor a temporary sibling of it.
bool noOutput(const std::string& png) {
  // Matching by prefix catches the output itself and names built on it, such as bad.png.tmp beside
  // bad.png. The folder must exist, as the iterator throws otherwise, and a test's document must
  // not have a name that begins with the output's name.
  for (const auto& e : fs::directory_iterator(fs::path(png).parent_path()))
    if (e.path().filename().string().starts_with(fs::path(png).filename().string())) return false;
  return true;
}

// Each test works in a folder that SetUp creates and TearDown deletes with all its contents, also
// after a failed ASSERT, so the tests below need no cleanup of their own.
class PreviewProgram : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  const std::string dir = checker::scratch("preview");
};

// Documents made by the python reader itself: pixels equal its own
// computation of the weights; where every target pixel covers whole source
// pixels, Pillow's BOX resize agrees within 1.
TEST_F(PreviewProgram, ThumbnailsMatchAnIndependentReader) {
  struct Case {
    const char* kind;
    const char* size;
    const char* pillowTolerance;  // "" for none
  } cases[] = {{"noise", "128", ""}, {"noise", "256", ""}, {"small", "150", ""}, {"blocks", "128", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.size);
    // The size is part of the picture's name, so the two noise cases write noise128.png and
    // noise256.png side by side, though both make noise.kx6 anew.
    const std::string doc = path(std::string(c.kind) + ".kx6"), png = path(std::string(c.kind) + c.size + ".png");
    ASSERT_TRUE(checker::passed(checker::python({checker::script("preview/thumb_check.py"), "make", c.kind, doc})));
    ASSERT_TRUE(checker::passed(thumbnail(doc, png, c.size)));
    EXPECT_TRUE(checker::passed(checker::run({"pngcheck", png})));
    std::vector<std::string> args{checker::script("preview/thumb_check.py"), "check", doc, png, c.size};
    // The tolerance is an optional last argument of the script. An empty string adds nothing, so
    // of these cases only "blocks" passes one.
    if (*c.pillowTolerance) args.push_back(c.pillowTolerance);
    EXPECT_TRUE(checker::passed(checker::python(args)));
  }
}

TEST_F(PreviewProgram, ATopDownPreviewGivesItsBottomUpTwinsThumbnail) {
  for (const char* kind : {"noise", "noise-topdown"})
    ASSERT_TRUE(checker::passed(
        checker::python({checker::script("preview/thumb_check.py"), "make", kind, path(std::string(kind) + ".kx6")})));
  ASSERT_TRUE(checker::passed(thumbnail(path("noise.kx6"), path("up.png"))));
  ASSERT_TRUE(checker::passed(thumbnail(path("noise-topdown.kx6"), path("down.png"))));
  // The two files are compared byte for byte, which is stricter than equal pixels: anything in the
  // output that depended on the run or on the input's name would fail here too.
  std::ifstream up(path("up.png"), std::ios::binary), down(path("down.png"), std::ios::binary);
  std::stringstream a, b;
  a << up.rdbuf();
  b << down.rdbuf();
  EXPECT_EQ(a.str(), b.str());
}

// Each refused with a non-zero exit, no output file, within bounded memory,
// under the sanitizers the test build gives the program.
TEST_F(PreviewProgram, CorruptDocumentsAreRefused) {
  const auto pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * y); };
  const Bytes good = bmp(64, 32, false, pixel);
  Bytes huge = document(good);
  // setField writes into the trailer alone, and the check word covers just the bytes before it.
  // The CRC therefore still matches, and the refusal has to come from the lengths.
  for (int i = 0; i < kPreviewSections; ++i) setField(&huge, 4 * i, 0xFFFFFFF0u);
  // Kind 2 may carry further sections, while kind 1 is refused for having some, so this kind lets
  // the huge lengths themselves be judged.
  setField(&huge, kPreviewKindAt, 2);
  Bytes pastTheFile = document(good);
  // The length of the whole file, trailer included, is more than the bytes in front of the
  // trailer, so the preview would have to start before the file does.
  setField(&pastTheFile, 0, static_cast<uint32_t>(pastTheFile.size()));
  Bytes moreRows = good;
  // A row of 64 pixels takes 192 bytes, so 33 rows need 6336 where the picture holds 6144.
  // document() computes the CRC after this edit, so the trailer is sound and the fault is met only
  // in the picture.
  previewPutLe32(&moreRows[22], 33);
  Bytes noMagic = document(good);
  noMagic[noMagic.size() - 8] = 0;
  // The gigabyte of zeros states a size of 0 in its own header bytes, which counts as no size at
  // all, so it is the reader's fixed limit that has to stop it. The "56 bytes" case is a trailer
  // with nothing in front of it.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"huge lengths", huge},
      {"lengths summing past the file", pastTheFile},
      {"1 GB of zeros", document(Bytes(16, 1), zeros(uint64_t{1} << 30))},
      {"10 inflated bytes", document(Bytes(good.begin(), good.begin() + 10))},
      {"a header promising more rows than its data", document(moreRows)},
      {"no magic", noMagic},
      {"56 bytes", Bytes(document(Bytes{}, Bytes{}))},
      {"empty", Bytes{}},
  };
  // All cases share one output path. That works because none may leave a file there; a leftover
  // would also fail the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = path("bad.kx6"), png = path("bad.png");
    writeFile(doc, c.file);
    const checker::Run r = thumbnail(doc, png);
    // WIFEXITED comes first because a program killed by a signal has crashed, not refused, and its
    // status holds no exit code to read.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0) << r.ended() << r.err;
    EXPECT_TRUE(noOutput(png));
  }
  // The zip bomb stopped at the inflate's limit, far below its gigabyte.
  rusage use{};
  // For children, ru_maxrss is the peak of the largest single process waited for so far, not a
  // sum, and Linux gives it in kilobytes. It has to be read after the runs, and it also counts
  // helpers such as python3 started earlier by this process. The bound is 512 MB, half of what the
  // zeros inflate to.
  getrusage(RUSAGE_CHILDREN, &use);
  EXPECT_LT(use.ru_maxrss, 512 * 1024) << "kB";
}

TEST_F(PreviewProgram, BadRequestsWriteNothing) {
  // The document is a good one, so each refusal below that names it is due to the arguments or the
  // output path.
  ASSERT_TRUE(checker::passed(checker::python({checker::script("preview/thumb_check.py"), "make", "small", path("d.kx6")})));
  const std::string png = path("o.png");
  const std::vector<std::string> requests[] = {
      {kProgram},
      {kProgram, "-s", "0", path("d.kx6"), png},
      {kProgram, "-s", "12x", path("d.kx6"), png},
      {kProgram, "-x", "128", path("d.kx6"), png},
      {kProgram, "-s", "128", path("missing.kx6"), png},
      {kProgram, "-s", "128", dir, png},
      {kProgram, "-s", "128", path("d.kx6"), path("no/such/folder.png")},
  };
  for (const auto& argv : requests) {
    const checker::Run r = checker::run(argv);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0) << r.commandLine();
    EXPECT_TRUE(noOutput(png));
  }
}

TEST(PreviewDesktop, TheMimeTypeMapsBothExtensions) {
  const std::string data = checker::scratch("mime");
  // update-mime-database reads the packages folder under the directory it is given and writes
  // globs2 beside it, so the system's own database is not touched.
  fs::create_directories(data + "/packages");
  fs::copy_file(kxPath(KX_SOURCE_DIR, "/preview/kestrune.xml"), data + "/packages/kestrune.xml");
  ASSERT_TRUE(checker::passed(checker::run({"update-mime-database", data})));
  std::ifstream globs(data + "/globs2");
  std::stringstream text;
  text << globs.rdbuf();
  // A globs2 line reads weight:type:pattern. The search starts at the first colon, which leaves
  // the weight free to change.
  EXPECT_NE(text.str().find(":application/x-kestrune-drawing:*.kx6"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(":application/x-kestrune-drawing:*.trv"), std::string::npos) << text.str();
  fs::remove_all(data);
}

TEST(PreviewDesktop, TheThumbnailerEntryNamesTheProgramAndTheType) {
  // Interpolation is off because configparser would otherwise try to expand the %s, %i and %o of
  // Exec, and optionxform keeps the keys' capitals. The sorted key list must match exactly, so a
  // key added to the entry needs a change here as well.
  const char* script =
      "import configparser, sys\n"
      "p = configparser.ConfigParser(interpolation=None, delimiters=('=',))\n"
      "p.optionxform = str\n"
      "p.read_file(open(sys.argv[1]))\n"
      "e = p['Thumbnailer Entry']\n"
      "assert sorted(e) == ['Exec', 'MimeType', 'TryExec'], sorted(e)\n"
      "words = e['Exec'].split()\n"
      "assert words[0] == e['TryExec'] and words[0].endswith('/KestrunePreview'), words\n"
      "assert words[1:] == ['-s', '%s', '%i', '%o'], words\n"
      "assert e['MimeType'] == 'application/x-kestrune-drawing;', e['MimeType']\n";
  EXPECT_TRUE(checker::passed(checker::python({"-c", script, kxPath(KX_BUILD_DIR, "/preview/kestrune.thumbnailer")})));
}

TEST(PreviewDesktop, TheProgramNeedsNeitherXNorTheLayer) {
  const checker::Run r = checker::run({"readelf", "-d", kProgram});
  ASSERT_TRUE(checker::passed(r));
  // Finding libz shows that the listing does name libraries, without which the absences below
  // would prove nothing. readelf -d lists direct dependencies only, not what those load in turn.
  EXPECT_NE(r.out.find("libz.so"), std::string::npos) << r.out;
  // The names are prefixes searched as plain text, so "libX" covers libX11 and libXext in whatever
  // version.
  for (const char* lib : {"libX", "libxcb", "libplatform", "libfreetype", "libfontconfig"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << "\n" << r.out;
}

}  // namespace
