// The PDF export's ways out, in the whole program started in this process
// from the shipped sources: faults injected through the export's seams stop
// it with an error, leave no PDF and no temporary document behind, the
// user's document as it was, and vector fonts drawn as themselves again;
// a whole export leaves them so too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "exchange/pdfexport.h"
#include "exchange/pdfexportop.h"
#include "fe/exec.h"
#include "fe/api.h"
#include "fe/obj.h"
#include "platform/testing.h"
#include "platform/win/user.h"
#include "model/style.h"
#include "tests/kit/checker.h"
#include "tests/text/fnt_bytes.h"
#include "text/font.h"
#include "text/fntsel.h"
#include "text/txobj.h"
#include "text/txpara.h"
#include "view/doc.h"
#include "view/vwioop.h"
#include "view/vwobj.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

const fs::path kProgramDir = KX_PROGRAM_DIR;

int readNothing(const char*, int32_t) { return FE_IOERROR; }
// Reports success without opening anything: the user's document stays current.
int readSilently(const char*, int32_t) { return 0; }
Doc* readThen(const char* path, int32_t length) {
  return fileReadAgain(FeText{path, length}) == 0 ? vwGetCurDoc() : nullptr;
}
int readNoPages(const char* path, int32_t length) {
  if (Doc* d = readThen(path, length)) d->sheets->pagesAcross = 0;
  return 0;
}
int readNoWidth(const char* path, int32_t length) {
  if (Doc* d = readThen(path, length)) d->sheets->plotBounds[2] = d->sheets->plotBounds[0];
  return 0;
}
bool noFolder(std::string*) { return false; }

struct Fault {
  const char* name;
  int (*readCopy)(const char*, int32_t);
  bool (*tempPath)(std::string*);
  int error;
  const char* alert;  // the box shown, or null
};
const Fault kFaults[] = {
    {"an unreadable copy", readNothing, nullptr, FE_IOERROR, nullptr},
    {"a copy that is not a document of its own", readSilently, nullptr, FE_IOERROR, nullptr},
    {"a copy without pages across", readNoPages, nullptr, FE_RANGECHECK, nullptr},
    {"a copy whose plot area has no width", readNoWidth, nullptr, FE_RANGECHECK, nullptr},
    {"no per-user folder", nullptr, noFolder, FE_IOERROR, "Can not create temp file"},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

struct Seen {
  int rc = -99;
  bool pdfLeft = true, tempLeft = true, userCurrent = false, marksKept = false;
  int docs = -1;
  std::string box;
  bool vectorAfter = false;  // a vector font selects as itself after the export
};
const Fault* fault = nullptr;
Seen seen;
fs::path root;

int openDocs() {
  int n = 0;
  for (Doc* d = vwGetDocList(); d; d = d->next) ++n;
  return n;
}

// A character style of a vector font made for the test, or null.
Style* vectorStyle() {
  std::vector<fnt_bytes::Glyph> glyphs = {{'A', 10, {0x22, 0, 0, 10, 20}}};
  const fs::path file = root / "romans.FNT";
  std::ofstream(file, std::ios::binary) << fnt_bytes::fntBytes(20, 6, glyphs);
  int32_t index = -1;
  if (fntVFontInit(file.c_str(), static_cast<int32_t>(file.string().size())) != 0 ||
      fntLoad("romans", 6, &index) != 0)
    return nullptr;
  Style* s = styleNew(kStyleChar);
  s->chr.size = 0.2f;
  s->chr.font = static_cast<uint16_t>(index);
  return s;
}

// The vector font selects as itself (the substitution is off).
bool selectsAsVector(Style* vector) { return vector && fntSelect(vector) == 0 && fntSel.font && !fntSel.isSystem; }

// Once the interface is up: a changed document with a line, exported with
// the fault in place.
void atReady(const char* step) {
  if (std::string(step) != "ready") return;
  Style* vector = vectorStyle();
  if (feExecute("aFileNew [ /pt0 [ 0 0 0 ] /pt1 [ 1 1 0 ] ] aLineMake aStore") == 0) {
    Doc* user = vwGetCurDoc();
    const uint32_t marks = user->flags & (kDocDirty | kDocUntitled);
    const int before = openDocs();
    if (fault->readCopy) pdfExportSeams.readCopy = fault->readCopy;
    if (fault->tempPath) pdfExportSeams.tempPath = fault->tempPath;
    if (fault->alert) pt::pushAnswer("box IDOK");
    const std::string pdf = (root / "out.pdf").string();
    seen.rc = aPDFOut(0, FeText{"pdf", 3}, FeText{pdf.c_str(), static_cast<int32_t>(pdf.size())}, 1, 0, 0);
    pdfExportSeamsReset();
    seen.pdfLeft = fs::exists(pdf);
    seen.tempLeft = fs::exists(root / "Kestrune" / kPdfTempDoc);
    seen.userCurrent = vwGetCurDoc() == user;
    seen.marksKept = (user->flags & (kDocDirty | kDocUntitled)) == marks;
    seen.docs = openDocs() - before;
    for (const pt::TranscriptEntry& e : pt::transcript())
      if (e.kind == "box") seen.box = e.text;
    seen.vectorAfter = selectsAsVector(vector);
    // Closed without the question a changed document asks.
    user->flags &= ~kDocDirty;
  }
  if (vector) styleUnref(vector);
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

class PdfExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kxpdffail_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    fs::current_path(root);  // the console logs to "fe.log" here
    aSetPgmPath((kProgramDir.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    appSeams.trace = atReady;
    pt::clearAnswers();
    seen = Seen{};
  }
  void TearDown() override {
    pdfExportSeamsReset();
    pt::clearAnswers();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }
};

class PdfExportFailure : public PdfExportRun, public ::testing::WithParamInterface<Fault> {};

TEST_P(PdfExportFailure, StopsWithAnErrorAndLeavesNothing) {
  fault = &GetParam();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  EXPECT_EQ(seen.rc, GetParam().error);
  EXPECT_FALSE(seen.pdfLeft);
  EXPECT_FALSE(seen.tempLeft);
  EXPECT_TRUE(seen.userCurrent);
  EXPECT_TRUE(seen.marksKept);
  EXPECT_EQ(seen.docs, 0) << "the copy is closed";
  EXPECT_TRUE(seen.vectorAfter) << "the vector-font substitution is off";
  if (GetParam().alert) {
    EXPECT_NE(seen.box.find(GetParam().alert), std::string::npos) << seen.box;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, PdfExportFailure, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

// A whole export from a document holding a Cyrillic text in a system face
// and a text in a vector font, the interface's code page 1251.
struct Whole {
  int rc = -99;
  bool vectorBefore = false, vectorAfter = false;
  std::string pdf;
};
Whole whole;

// One line of text at (x, y) inches in the style, stored in the current
// document.
bool storeText(const std::string& chars, Style* style, double x, double y) {
  TextObj* t = txNew();
  if (!t) return false;
  TextRun run{style, 0};
  txCreatePara(t, nullptr, nullptr, chars.data(), static_cast<int32_t>(chars.size()), &run, 1);
  // A box of its own: a text that never wraps has no end to zoom to.
  t->width = 3;
  t->matrix[3] = x, t->matrix[7] = y;
  return feFobPush(t) == 0 && feExecute("aStore") == 0;
}

void atReadyWhole(const char* step) {
  if (std::string(step) != "ready") return;
  Style* vector = vectorStyle();
  // Held here as well as by the texts, which may outlive this step.
  if (vector) styleRef(vector);
  Style* system = styleNew(kStyleChar);
  styleRef(system);
  system->chr.size = 0.25f;
  int32_t face = -1;
  if (fntLoad("DejaVu Sans", 11, &face) == 0) system->chr.font = static_cast<uint16_t>(face);
  whole.vectorBefore = selectsAsVector(vector);
  if (vector && face >= 0 && feExecute("aFileNew [ /pt0 [ 0 0 0 ] /pt1 [ 1 1 0 ] ] aLineMake aStore") == 0 &&
      storeText("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", system, 0.2, 1.0) && storeText("A", vector, 0.2, 0.5)) {
    pdfExportSeams.codePage = [] { return 1251u; };
    whole.pdf = (root / "whole.pdf").string();
    whole.rc = aPDFOut(0, FeText{"pdf", 3}, FeText{whole.pdf.c_str(), static_cast<int32_t>(whole.pdf.size())}, 0, 0, 0);
    pdfExportSeamsReset();
    whole.vectorAfter = selectsAsVector(vector);
    vwGetCurDoc()->flags &= ~kDocDirty;
  }
  styleUnref(system);
  if (vector) styleUnref(vector);
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

using PdfExportWhole = PdfExportRun;

TEST_F(PdfExportWhole, CyrillicUnderItsCodePageAndVectorTextAsItsSubstitute) {
  if (checker::located("pdftotext").empty() || checker::located("pdffonts").empty())
    KX_TOOL_MISSING("pdftotext and pdffonts (poppler-utils)");
  appSeams.trace = atReadyWhole;
  whole = Whole{};
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  ASSERT_EQ(whole.rc, 0);
  EXPECT_TRUE(whole.vectorBefore);
  EXPECT_TRUE(whole.vectorAfter) << "the vector-font substitution is off after the export";
  const checker::Run text = checker::run({"pdftotext", whole.pdf, "-"});
  EXPECT_NE(text.out.find("Привет мир"), std::string::npos) << text.out;
  // The vector text as PDF text (strokes would read as nothing) in the face
  // standing in for it.
  EXPECT_TRUE(std::regex_search(text.out, std::regex(R"((^|\s)A(\s|$))"))) << text.out;
  const checker::Run fonts = checker::run({"pdffonts", whole.pdf});
  EXPECT_NE(fonts.out.find(std::string("\n") + kFntSubstFace + " "), std::string::npos) << fonts.out;
}

}  // namespace
