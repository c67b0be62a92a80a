// The PDF export in the real program, headless: tests/exchange/pdfexport.fe
// exports sheets, tiles, layers, views and attachments and checks what the
// script sees; pdfexport_check.py reads the files it wrote; qpdf, pdfinfo and
// pdfdetach read them as outside readers; a second run opens the attached
// drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using pdf_files::slurp;
using program_run::replaced;

bool toolsPresent() {
  for (const char* tool : {"qpdf", "pdfinfo", "pdfdetach", "pdftoppm"})
    if (checker::located(tool).empty()) return false;
  return true;
}

// Runs the part appended to the shipped scripts in a fresh home; the verdicts
// must all be "ok" and end with "done".
void runPart(const fs::path& home, const std::string& part) {
  fs::create_directories(home / "scripts");
  const fs::path out = home / "verdicts.txt";
  const pid_t pid = scripts_testing::spawnShipped(home, part, out, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  const std::string log = scripts_testing::readAll(home / "err.txt");
  scripts_testing::expectVerdictsOk(out, log);
}

std::vector<std::string> attachmentNames(const std::string& pdf) {
  const checker::Run list = checker::run({"pdfdetach", "-list", pdf});
  EXPECT_TRUE(list.exitedZero()) << list.err;
  std::vector<std::string> names;
  for (const std::string& line : scripts_testing::linesOf(list.out)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find("embedded files") == std::string::npos)
      names.push_back(line.substr(colon + 2));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PdfExportProgram, SheetsLayersViewsAndAttachments) {
  if (!toolsPresent()) KX_TOOL_MISSING("qpdf and poppler-utils");
  const fs::path dir = checker::scratch("pdfexport");
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::string part = replaced(slurp(kxPath(KX_SOURCE_DIR, "/tests/exchange/pdfexport.fe")), "DIR", dir.string());
  runPart(dir / "home", part);

  const std::string facts = (dir / "facts.txt").string();
  const checker::Run check = checker::run({checker::kPython, kxPath(KX_SOURCE_DIR, "/tests/exchange/pdfexport_check.py"), facts});
  EXPECT_TRUE(check.exitedZero()) << check.err;

  for (const char* name : {"main.pdf", "saved.pdf", "skip.pdf", "tiles.pdf", "tiles-down.pdf", "black.pdf"}) {
    const std::string pdf = (dir / name).string();
    const checker::Run q = checker::run({"qpdf", "--check", pdf});
    EXPECT_TRUE(q.exitedZero()) << name << ": " << q.out << q.err;
    EXPECT_EQ(q.out.find("WARNING"), std::string::npos) << name << ": " << q.out;
    const checker::Run info = checker::run({"pdfinfo", pdf});
    EXPECT_TRUE(info.exitedZero() && info.err.empty()) << name << ": " << info.err;
  }
  const checker::Run info = checker::run({"pdfinfo", (dir / "main.pdf").string()});
  EXPECT_NE(info.out.find("Pages:           3\n"), std::string::npos) << info.out;

  // The user's files under the names behind their last separator, and the
  // drawing under its title while unsaved, under its file name once saved.
  EXPECT_EQ(attachmentNames((dir / "main.pdf").string()),
            (std::vector<std::string>{"Document 1", "one.bin", "two.txt"}));
  EXPECT_EQ(attachmentNames((dir / "saved.pdf").string()), std::vector<std::string>{"plan.kx6"});
  EXPECT_EQ(attachmentNames((dir / "skip.pdf").string()), std::vector<std::string>{"two.txt"});
  EXPECT_TRUE(attachmentNames((dir / "black.pdf").string()).empty());

  const fs::path saved = dir / "detached";
  fs::create_directories(saved);
  const checker::Run all = checker::run({"pdfdetach", "-saveall", "-o", saved.string(), (dir / "main.pdf").string()});
  ASSERT_TRUE(all.exitedZero()) << all.err;
  EXPECT_EQ(slurp((saved / "one.bin").string()), slurp((dir / "one.bin").string()));
  EXPECT_EQ(slurp((saved / "one.bin").string()), std::string("first attachment\0\377", 18));
  EXPECT_EQ(slurp((saved / "two.txt").string()), "second");

  // The attached drawing opens with the objects the document had.
  std::string objects;
  for (const std::string& line : scripts_testing::linesOf(slurp(facts)))
    if (line.rfind("objects ", 0) == 0) objects = line.substr(line.rfind(' ', line.size() - 2) + 1);
  while (!objects.empty() && objects.back() == ' ') objects.pop_back();
  ASSERT_FALSE(objects.empty());
  const std::string reopen = "/kxStart /start load def\n/start { kxStart\n  /(" + (saved / "Document 1").string() +
                             ") aFileRead\n  aAll length " + objects +
                             " eq /(the attached drawing has the objects) kxCheck\n  /(done) kxLine\n} def\n";
  runPart(dir / "home2", reopen);
}

}  // namespace
