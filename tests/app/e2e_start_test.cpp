// The whole start-up with the shipped scripts and image: a fresh per-user
// folder is provisioned from the program folder the build made, the program
// starts from the image or from the text sources, runs "start" and
// "aPostToolPalette", and closes on the close request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "e2e_testing.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "platform/testing.h"

namespace {

using namespace e2e;

// What one start did, seen through start-up's seams.
struct Seen {
  std::vector<std::pair<std::string, int>> executed;  // script text, result
  int imageCheck = -1;
  bool startDefined = false;
  std::vector<std::string> registered;  // the whole list at "ready"
  uint64_t hashOfImageCount = 0;        // the running hash over the image's count
  uint32_t imageCount = 0;
  uint64_t imageHash = 0;
  bool imageBlock = false;
  std::vector<std::string> steps;
};
Seen seen;
AppSeams real;
fs::path userImage;

int seeExecute(const char* text) {
  int rc = real.feExecute(text);
  seen.executed.emplace_back(text, rc);
  return rc;
}
int seeImageCheck(const char* path) { return seen.imageCheck = real.imageCheck(path); }
void seeStart() {
  FeObj key, v;
  seen.startDefined = feMakeName(&key, "start", 5) == 0 && feDictLoad(&key, &v) == 0;
  if (seen.startDefined) feFree(&v);
  real.feRunStart();
}
void seeStep(const char* step) {
  seen.steps.push_back(step);
  if (std::string(step) != "ready") return;
  seen.registered = registeredList(feOps.count);
  seen.imageBlock = imageRegistration(userImage, &seen.imageCount, &seen.imageHash);
  if (seen.imageBlock) seen.hashOfImageCount = feImageRegistrationHash(seen.imageCount);
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

int resultOf(const std::string& text) {
  for (const auto& [t, rc] : seen.executed)
    if (t == text) return rc;
  return -1000;  // never run
}

class E2eStart : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kxe2e_" + std::to_string(::getpid()));
    fs::remove_all(root);
    home = root / "home";
    pgm = root / "pgm";
    user = home / "Kestrune";
    fs::create_directories(home);
    for (const char* f : {"Kestrune.ini", "KestruneCustom.ini", "draft.fe", "lang.fe", kImage})
      writeFile(pgm / f, readFile(kProgramDir / f));
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    aSetPgmPath((pgm.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    real = appSeams;
    appSeams.feExecute = seeExecute;
    appSeams.imageCheck = seeImageCheck;
    appSeams.feRunStart = seeStart;
    appSeams.trace = seeStep;
    seen = Seen{};
    userImage = user / "Kestrune.feb";
    fs::current_path(root);  // an open console logs to "fe.log" here
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }

  // Runs the start-up to its end; the log it wrote. A start-up that was
  // ended early returns 1.
  std::string start(const char* commandLine, int code = 0) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, commandLine, SW_SHOW), code);
    std::string log = ::testing::internal::GetCapturedStderr() + readFile(root / "fe.log");
    program_log::expectNoBadHandles(log);
    return log;
  }

  fs::path root, home, pgm, user;
};

// ---- Both starts ------------------------------------------------------------------

struct StartCase {
  const char* name;
  const char* commandLine;
  bool fromImage;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class E2eStarts : public E2eStart, public ::testing::WithParamInterface<StartCase> {};

TEST_P(E2eStarts, RunStartAndThePaletteThenCloseOnRequest) {
  const StartCase& c = GetParam();
  std::string log = start(c.commandLine);

  // The first start copied the shipped image into the fresh folder.
  EXPECT_EQ(readFile(userImage), readFile(kProgramDir / kImage));
  EXPECT_EQ(resultOf("(draft.fe) aFEPath dup == run"), c.fromImage ? -1000 : 0) << log;
  if (c.fromImage) {
    EXPECT_EQ(seen.imageCheck, 0);
  }
  EXPECT_TRUE(seen.startDefined);
  EXPECT_NE(log.find("[draft.fe] start"), std::string::npos) << log;
  EXPECT_EQ(resultOf("aIconArray1 length aSetIconArrayLength"), 0) << log;
  EXPECT_EQ(resultOf("aPostToolPalette"), 0) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  for (const auto& box : platform::testing::transcript()) ADD_FAILURE() << "message box: " << box.text;
  // Closed through the close request, and the close chain ran to its end.
  ASSERT_NE(std::find(seen.steps.begin(), seen.steps.end(), "ready"), seen.steps.end());
  EXPECT_EQ(seen.steps.back(), "consoleClose");
}

// The running list begins with the interpreter's golden list, and the image
// was made by a program that registered the same list up to its count.
TEST_P(E2eStarts, RegisterTheGoldenListTheImageWasMadeFor) {
  start(GetParam().commandLine);
  std::vector<std::string> golden = linesOf(readFile(fs::path(KX_SOURCE_DIR) / "tests/fe/golden/operators.txt"));
  ASSERT_FALSE(golden.empty());
  ASSERT_GE(seen.registered.size(), golden.size());
  EXPECT_EQ(std::vector<std::string>(seen.registered.begin(), seen.registered.begin() + golden.size()), golden);

  ASSERT_TRUE(seen.imageBlock) << "the image carries no registration block";
  EXPECT_GE(seen.imageCount, golden.size());
  EXPECT_LE(seen.imageCount, seen.registered.size());
  EXPECT_EQ(seen.hashOfImageCount, seen.imageHash);
}

INSTANTIATE_TEST_SUITE_P(Table, E2eStarts,
                         ::testing::Values(StartCase{"Image", "", true}, StartCase{"TextSources", "-f", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A damaged per-user image ---------------------------------------------------

struct Damage {
  const char* name;
  std::string (*apply)(std::string image);
};

std::string flipRegistrationHash(std::string b) {
  std::string key = std::string(kFeBRegistrationBlock) + '\0';
  size_t at = b.find(key);
  if (at == std::string::npos) return "";
  b[at + key.size() + 6 + 4] ^= 0x5A;  // past the block's record header and its count
  return b;
}

const Damage kDamages[] = {
    {"ForeignMarker", [](std::string b) { return b.replace(8, 8, "Drafter!"); }},
    {"OtherVersion", [](std::string b) { return (b[FE_B_MARKER_LENGTH + 3] ^= 1, b); }},
    {"NotAnImage", [](std::string) { return std::string("image en"); }},
    {"OtherRegistration", flipRegistrationHash},
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class E2eDamaged : public E2eStart, public ::testing::WithParamInterface<Damage> {};

TEST_P(E2eDamaged, GivesTheMessageIsDeletedAndTheNextStartRuns) {
  std::string shipped = readFile(pgm / kImage);
  std::string damaged = GetParam().apply(shipped);
  ASSERT_FALSE(damaged.empty());
  ASSERT_NE(damaged, shipped);
  writeFile(user / "verinfo.dat", "8.4.3");
  writeFile(userImage, damaged);

  std::string log = start("", 1);
  ASSERT_FALSE(platform::testing::transcript().empty()) << log;
  EXPECT_EQ(platform::testing::transcript()[0].text, "Unable to Read FEB file!");
  EXPECT_FALSE(fs::exists(userImage));
  EXPECT_EQ(log.find("[draft.fe] start"), std::string::npos) << log;

  // The next start (the real program, in its own process) copies a fresh image.
  ProgramRun next = runProgram(home, root);
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_NE(next.err.find("[draft.fe] start"), std::string::npos) << next.err;
  EXPECT_EQ(readFile(userImage), readFile(kProgramDir / kImage));
}

INSTANTIATE_TEST_SUITE_P(Table, E2eDamaged, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Scripts through the real start-up --------------------------------------------

// The shipped "draft.fe" runs first; the test script then wraps "start" with
// its checks (tests/app/e2e_script.fe), which write their verdicts to a file.
TEST_F(E2eStart, ScriptsComputeCatchErrorsAndReachBuiltIns) {
  fs::path out = root / "checks.txt";
  writeFile(pgm / "draft.fe", "/(" + (kProgramDir / "draft.fe").string() + ") run\n/e2eOut /(" + out.string() +
                                  ") def\n/(" + KX_SOURCE_DIR + "/tests/app/e2e_script.fe) run\n");
  std::string log = start("-f");
  std::vector<std::string> lines = linesOf(readFile(out));
  ASSERT_FALSE(lines.empty()) << log;
  EXPECT_EQ(lines.back(), "done") << log;
  for (const std::string& line : lines)
    if (line.rfind("ok ", 0) != 0 && line != "done") ADD_FAILURE() << line;
}

// ---- The program itself -------------------------------------------------------------

// The executable the build made, from a fresh folder, ends with code 0 once
// it has nothing more to do (no display: no input can come).
TEST_F(E2eStart, ProgramRunsStartFromTheImageAndFromTheSources) {
  ProgramRun image = runProgram(home, root);
  EXPECT_EQ(image.code, 0) << image.err;
  EXPECT_NE(image.err.find("[draft.fe] start"), std::string::npos) << image.err;
  EXPECT_NE(image.err.find("WinMain: Calling Close routines..."), std::string::npos) << image.err;
  EXPECT_EQ(image.err.find("Error: "), std::string::npos) << image.err;

  // Without the trace switch only the reason it closes reaches the terminal.
  ProgramRun quiet = runProgram(home, root, "", false);
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("[draft.fe] start"), std::string::npos) << quiet.err;
  EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;

  ProgramRun sources = runProgram(home, root, "-f");
  std::string log = readFile(root / "fe.log");
  EXPECT_EQ(sources.code, 0) << sources.err << log;
  EXPECT_NE(log.find("[draft.fe] start"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
}

}  // namespace
