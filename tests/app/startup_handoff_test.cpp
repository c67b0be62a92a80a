// The hand-off between two real processes: a second start with a document
// name gives the name to the instance already running and ends at once.
#include <gtest/gtest.h>

#include <string>

#include "start_helpers/program_log.h"
#include "start_helpers/spawn.h"
#include "startup_testing.h"

namespace {

using namespace start_spawn;

TEST(HandOffBetweenProcesses, SecondStartGivesTheNameToTheFirstAndEnds) {
  fs::path home = fs::temp_directory_path() / ("kxhandoff_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  ASSERT_TRUE(makeUserImage(home));
  std::string session = "kxhandoff-" + std::to_string(::getpid());
  std::vector<EnvChange> env = {{"DISPLAY", nullptr},
                                {"PLATFORM_BACKEND", "headless"},
                                {"XDG_DATA_HOME", home.c_str()},
                                {"PLATFORM_HEADLESS_SESSION", session.c_str()}};
  fs::path record = home / "opened.txt";

  std::vector<EnvChange> receiverEnv = env;
  receiverEnv.emplace_back("PLATFORM_WAIT_FOR_PEERS", "1");
  pid_t receiver = spawn(std::string(KX_TEST_BIN_DIR) + "/KestruneHandOffReceiver", {record.string()}, receiverEnv,
                         home, home / "receiver.log");
  // Started once its frame can be found, so it is the earlier instance.
  for (int i = 0; i < 3000 && !fs::exists(record.string() + ".ready"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record.string() + ".ready")) << startup_testing::readFile(home / "receiver.log");

  pid_t sender = spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"my part.kx6"}, env, home, home / "sender.log");
  EXPECT_EQ(waitExit(sender, 30000), 0);
  EXPECT_EQ(waitExit(receiver, 30000), 0) << startup_testing::readFile(home / "receiver.log");
  // The program quotes a name with blanks; the receiver opens it without them.
  EXPECT_EQ(startup_testing::readFile(record), "my part.kx6\n");
  // The second process never started up itself.
  std::string senderLog = startup_testing::readFile(home / "sender.log");
  EXPECT_EQ(senderLog.find("uiIniSetup"), std::string::npos) << senderLog;
  program_log::expectNoBadHandles(senderLog);
  program_log::expectNoBadHandles(startup_testing::readFile(home / "receiver.log"));
  fs::remove_all(home);
}

}  // namespace
