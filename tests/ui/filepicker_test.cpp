// The file-dialog built-ins against a python3 peer started in the file-dialog
// program's place: the request it receives byte for byte, what the scripts
// get back, and the wait ending for every way the peer can fail.
#include "ui/filepicker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/sysops.h"
#include "base/alloc.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Reads the bytes unchanged, NULs included. A file that does not exist reads as an empty string,
// so a request that was never sent fails in the comparison and not here.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own, with the peer under the file-dialog program's name in pgm
// and a private runtime folder in run. The environment tells the peer where to write the request
// it gets and how to behave. A test runs a script through run(), whose built-in starts the peer
// and waits for it; the test then compares the operand stack with what is expected and the request
// file with the bytes that should have been sent.
class Picker : public ::testing::Test {
 protected:
  void SetUp() override {
    static int fixtures = 0;
    // The process id keeps test programs running side by side apart, and the counter separates the
    // fixtures of one process, including those a test sets up anew by hand.
    root = fs::temp_directory_path() / ("kxpk" + std::to_string(::getpid()) + "_" + std::to_string(++fixtures));
    fs::remove_all(root);
    fs::create_directories(root / "pgm");
    fs::create_directories(root / "run");
    // The runtime folder is open to its owner alone, whatever the umask; a channel folder open to
    // others makes the dialog fail, as a later test shows.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(fs::path(KX_SOURCE_DIR) / "tests/ui/picker_helpers/peer.py", root / "pgm" / kPickerProgram);
    // The copy must be executable to be started as a program.
    fs::permissions(root / "pgm" / kPickerProgram, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("PEER_OUT", (root / "request").c_str(), 1);
    ::setenv("PEER_MODE", "answer", 1);
    ::setenv("PEER_ANSWER", "/w/part.kx6", 1);
    // Points the built-ins at the folder with the peer, so a test that changes the path or
    // PEER_MODE leaves nothing behind for the next SetUp.
    aSetPgmPath((root / "pgm").string().append("/").c_str());
    ASSERT_EQ(feInitFresh(), 0);
    uiSysInit();
    uiBuiltinsInit();
  }
  void TearDown() override {
    filePickerSeamsReset();
    feClose();
    // With an error code the removal does not throw, so a leftover file cannot fail a test that
    // has passed.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Runs the script; its error code and the operand stack as texts (strings
  // bare, booleans and integers printed).
  int run(const std::string& script, std::vector<std::string>* values) {
    int rc = feExecute(script.c_str());
    values->clear();
    // Empties the stack after a failed script too, so its leftover operands cannot show up in the
    // next run's result.
    while (feStackDepth(feOperandStack) > 0) {
      FeObj v;
      fePop(feOperandStack, &v);
      // Stands for a value of any other type, so such a value still takes its place in the list.
      std::string text = "?";
      if (feIs(&v, FeType::String)) {
        const char* t;
        int32_t n;
        feValString(&v, &t, &n);
        // Copies by length while v still holds the string; v is freed only afterwards.
        text.assign(t, static_cast<size_t>(n));
      } else if (feIs(&v, FeType::Bool)) {
        text = v.i ? "true" : "false";
      } else if (feIs(&v, FeType::Int)) {
        text = std::to_string(v.i);
      }
      // Values come off the top first, so each goes in front: the list reads in the order of
      // pushing, with the success flag last.
      values->insert(values->begin(), text);
      feFree(&v);
    }
    return rc;
  }
  std::string request() { return readAll(root / "request"); }

  fs::path root;
};


TEST_F(Picker, RequestsAndResultsTable) {
  HWND owner = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  // Static because the hook captures nothing and could not reach the local owner.
  static HWND theOwner;
  theOwner = owner;
  filePickerSeams.owner = [] { return theOwner; };
  // Stands in for the remembered folders, indexed by kind: /EXPORT_MODE must arrive as 4 to give
  // /r/export. The table is static so that the pointers handed out stay valid after the call.
  filePickerSeams.dirPathGet = [](int32_t kind, const char** text, int32_t* length) {
    static const std::string folders[] = {"", "/r/open", "/r/save", "/r/import", "/r/export", "/r/symbol"};
    *text = folders[kind].c_str();
    *length = static_cast<int32_t>(folders[kind].size());
    return 0;
  };
  // The request carries the owner window's handle as decimal text.
  const std::string h = std::to_string(static_cast<int32_t>(owner.v));
  struct Case {
    const char* name;
    const char* script;
    std::string request;
    std::vector<std::string> stack;
  };
  // A request is O or S, then every filter name and pattern with a bar after each, a NUL, an empty
  // field, the folder and the owner, each closed by a NUL; a save adds the file name and its NUL.
  // The title T of the second case appears nowhere in it. An open answers with the path, the value
  // of the filter and true, a save with the path and true alone.
  const Case cases[] = {
      {"two triples", "[(Drawings) (*.kx6) 1 (All files) /*.* 0] [] aGetFilePicker",
       ("ODrawings|*.kx6|All files|*.*|\0\0\0"s + h + '\0'), {"/w/part.kx6", "1", "true"}},
      {"save with a name and a folder", "[(Drawings) (*.kx6) 1] [/file (part) /pathSetMode (C:\\\\work) /title (T)] aPutFilePicker",
       ("SDrawings|*.kx6|\0\0C:\\work\0"s + h + "\0part\0"s), {"/w/part.kx6", "true"}},
      {"an open after that save sends no name", "[(Drawings) (*.kx6) 1] [/pathSetMode (C:\\\\work)] aGetFilePicker",
       ("ODrawings|*.kx6|\0\0C:\\work\0"s + h + '\0'), {"/w/part.kx6", "1", "true"}},
      {"the first value is any value", "[(D) (*.d) (drawing) (E) (*.e) 2] [] aGetFilePicker",
       ("OD|*.d|E|*.e|\0\0\0"s + h + '\0'), {"/w/part.kx6", "drawing", "true"}},
      {"no filters answers ????", "[] [/other 5] aGetFilePicker", ("O\0\0\0"s + h + '\0'), {"/w/part.kx6", "????", "true"}},
      {"a remembered folder", "[] [/pathSetMode /EXPORT_MODE] aPutFilePicker", ("S\0\0/r/export\0"s + h + "\0\0"s),
       {"/w/part.kx6", "true"}},
  };
  std::vector<std::string> stack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(c.script, &stack), 0);
    EXPECT_EQ(stack, c.stack);
    std::string got = request();
    // The message has a fixed size of 2000 bytes, whatever its content.
    EXPECT_EQ(got.size(), 2000u);
    EXPECT_EQ(got.substr(0, c.request.size()), c.request);
    // Everything past the expected text must be zero, so nothing of an earlier, longer request can
    // remain.
    EXPECT_EQ(got.find_first_not_of('\0', c.request.size()), std::string::npos) << "bytes after the message";
    // Finding the text at position 0 means the arguments start with it; what follows the prefix
    // differs from one exchange to the next.
    EXPECT_EQ(readAll(root / "request.argv").rfind("_spawnl\ntwo\n\\\\.\\pipe\\kx-picker-", 0), 0u);
  }
  DestroyWindow(owner);
}

TEST_F(Picker, EndpointIsNamedAnewForEachExchange) {
  std::vector<std::string> stack;
  ASSERT_EQ(run("[] [] aGetFilePicker", &stack), 0);
  std::string first = readAll(root / "request.argv");
  ASSERT_EQ(run("[] [] aGetFilePicker", &stack), 0);
  std::string second = readAll(root / "request.argv");
  EXPECT_EQ(first.rfind("_spawnl\ntwo\n\\\\.\\pipe\\kx-picker-", 0), 0u) << first;
  EXPECT_NE(first, second);
  // The folder of the endpoints is closed to everyone else.
  struct stat st;
  ASSERT_EQ(::stat((root / "run/winplatform" / ("pipes-" + std::to_string(getpid()))).c_str(), &st), 0);
  // The mask drops the file type bits, so a directory mode of 040700 compares as 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Picker, NoPathTable) {
  struct Case {
    const char* mode;
    bool requested;  // the peer fetched the request
  };
  const Case cases[] = {
      {"cancel", true},   // all zeros
      {"nonul", true},    // 2000 bytes without a NUL
      {"long", true},     // a path of 300 characters
      {"exit", false},    // ends without connecting
      {"one", true},      // ends after fetching the request
  };
  std::vector<std::string> stack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Removes the request of the case before, so that the file's existence says something about
    // this case alone.
    fs::remove(root / "request");
    ::setenv("PEER_MODE", c.mode, 1);
    auto start = std::chrono::steady_clock::now();
    // A dialog without a result is no script error: the code is 0, and a lone false is pushed with
    // neither path nor filter value.
    ASSERT_EQ(run("[(Drawings) (*.kx6) 1] [] aGetFilePicker", &stack), 0);
    EXPECT_EQ(stack, std::vector<std::string>{"false"});
    EXPECT_EQ(fs::exists(root / "request"), c.requested);
    // Bounded, never waiting for an answer that cannot come; generous for
    // a loaded machine (the peer is a python3 program).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST_F(Picker, AnotherProcessConnectingFirstIsDropped) {
  ::setenv("PEER_MODE", "intruder", 1);
  std::vector<std::string> stack;
  ASSERT_EQ(run("[(Drawings) (*.kx6) 1] [/file (part)] aPutFilePicker", &stack), 0);
  // The connection that came first was turned away, and the exchange still went on to give the
  // started program's answer.
  EXPECT_EQ(readAll(root / "request.intruder"), "dropped");
  EXPECT_EQ(stack, (std::vector<std::string>{"/w/part.kx6", "true"}));
}

// Global because a window procedure has no other way to hand its count to the test.
int paints = 0;
LRESULT CALLBACK countPaints(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    ++paints;
    PAINTSTRUCT ps;
    // Beginning and ending the paint marks the window as valid; without that WM_PAINT would keep
    // coming back.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Picker, TheWaitPaintsAndKeepsAQuit) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = countPaints;
  cls.lpszClassName = "kxPickerPaint";
  RegisterClassA(&cls);
  HWND w = CreateWindowExA(0, "kxPickerPaint", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, HWND{}, HMENU{},
                           HINSTANCE{}, nullptr);
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // The paints due from creating the window are done by now, so a later count comes from the
  // invalidation below, handled while the built-in waits for the slow peer.
  paints = 0;
  InvalidateRect(w, nullptr, TRUE);
  ::setenv("PEER_MODE", "slow", 1);
  std::vector<std::string> stack;
  ASSERT_EQ(run("[] [] aGetFilePicker", &stack), 0);
  EXPECT_EQ(stack, (std::vector<std::string>{"/w/part.kx6", "????", "true"}));
  EXPECT_GE(paints, 1);
  // Everything else waits in vain, but a quit is kept for the main loop.
  PostMessageA(w, WM_USER + 5, 0, 0);
  // Both messages are queued before the second exchange starts, so its wait meets them.
  PostQuitMessage(7);
  ASSERT_EQ(run("[] [] aGetFilePicker", &stack), 0);
  EXPECT_EQ(stack, (std::vector<std::string>{"/w/part.kx6", "????", "true"}));
  bool quit = false, user = false;
  // Looks through what the wait left behind: the quit must still carry its code 7, while the other
  // message must have been taken.
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    quit = quit || (msg.message == WM_QUIT && msg.wParam == 7);
    user = user || msg.message == WM_USER + 5;
  }
  EXPECT_TRUE(quit);
  EXPECT_FALSE(user);
  DestroyWindow(w);
}

TEST_F(Picker, ArgumentErrorsSendNothingAndPushNoResult) {
  const std::string wide(256, 'f');
  struct Case {
    std::string script;
    int error;
  };
  // A value of the wrong type gives 269, an incomplete triple or a key without its value 280, and
  // text that is too long 270. In the 251-character case the filters come to 251 + 1 + 3 + 1 = 256
  // bytes.
  const Case cases[] = {
      {"1 [] aGetFilePicker", 269},
      {"[(a) (b)] [] aGetFilePicker", 280},
      {"[(a) 2 3] [] aPutFilePicker", 269},
      {"[] 1 aPutFilePicker", 269},
      {"[] [/file] aGetFilePicker", 280},
      {"[(" + wide + ") (*.x) 1] [] aGetFilePicker", 270},
      {"[(" + wide.substr(0, 251) + ") (*.x) 1] [] aGetFilePicker", 270},  // with its bars one byte too many
      {"[] [/pathSetMode (" + wide + ")] aPutFilePicker", 270},
  };
  std::vector<std::string> stack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.substr(0, 40));
    EXPECT_EQ(run(c.script, &stack), c.error);
    // Operands may stay on the stack after an error, but no boolean may, since a script would take
    // one for the dialog's result.
    for (const std::string& v : stack) EXPECT_TRUE(v != "true" && v != "false") << v;
  }
  // Checked once for all the cases: the peer writes this file when it is started, so none of them
  // got that far.
  EXPECT_FALSE(fs::exists(root / "request.argv"));
}

// No dialog can come up: the user is told in a box, and no path results.
TEST_F(Picker, ADialogThatCannotComeUpIsSaid) {
  struct Case {
    const char* name;
    void (*breakIt)(const fs::path& root);
    const char* said;
  };
  const Case cases[] = {
      {"no program", [](const fs::path& root) { fs::remove(root / "pgm" / kPickerProgram); }, "could not be started"},
      {"no private folder",
       [](const fs::path& root) {
         // Makes the channels' parent folder beforehand and opens it to everyone, so it cannot be
         // used as a private one.
         fs::create_directories(root / "run/winplatform");
         fs::permissions(root / "run/winplatform", fs::perms::all, fs::perm_options::replace);
       },
       "No channel to the file dialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case breaks the fixture in its own way and therefore needs a new one. The test
    // framework's own SetUp and TearDown pair with the first and the last call here.
    TearDown();
    SetUp();
    // Takes the folder as an argument because SetUp has just chosen a new one.
    c.breakIt(root);
    platform::testing::clearAnswers();
    platform::testing::pushAnswer("box IDOK");
    std::vector<std::string> stack;
    ASSERT_EQ(run("[(Drawings) (*.kx6) 1] [] aPutFilePicker", &stack), 0);
    EXPECT_EQ(stack, std::vector<std::string>{"false"});
    // Exactly one box is shown, so the failure is reported once.
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    EXPECT_NE(platform::testing::transcript()[0].text.find(c.said), std::string::npos)
        << platform::testing::transcript()[0].text;
  }
}

// Both real programs, the dialog answered by the layer's hook in the
// file-dialog program, which writes down what it showed.
TEST_F(Picker, TheFileDialogProgramAnswersHeadless) {
  // Replaces the peer's folder with that of the built programs, so the real file-dialog program is
  // started.
  aSetPgmPath(kxPath(KX_PROGRAM_DIR, "/"));
  ::setenv("PLATFORM_TRANSCRIPT", (root / "transcript").c_str(), 1);
  struct Case {
    const char* answer;
    const char* script;
    std::vector<std::string> stack;
    std::vector<std::string> shown;  // lines of the transcript
  };
  // In the save case the answer gives only the name part; the folder /w and the extension .kx6,
  // from the first filter's pattern, complete it to /w/part.kx6.
  const Case cases[] = {
      {"save part", "[(Drawings) (*.kx6) 1 (All files) (*.*) 0] [/file (old) /pathSetMode (/w)] aPutFilePicker",
       {"/w/part.kx6", "true"},
       {"kind=save", "flags=0x6", "filter=Drawings|*.kx6", "filter=All files|*.*", "folder=/w", "name=old", "ext=.kx6",
        "answer=save part"}},
      {"open /w/b.kx6", "[(Drawings) (*.kx6) 1 (All files) (*.*) 0] [] aGetFilePicker", {"/w/b.kx6", "1", "true"},
       {"kind=open", "flags=0x1000", "filter=Drawings|*.kx6", "filter=All files|*.*", "folder=", "name=", "ext="}},
      {"cancel", "[(Drawings) (*.kx6) 1] [] aGetFilePicker", {"false"}, {"kind=open", "answer=cancel"}},
  };
  std::vector<std::string> stack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove(root / "transcript");
    // The temporary stream closes at the end of the statement, so the answer is on disk before the
    // program starts.
    std::ofstream(root / "answers") << c.answer << "\n";
    ::setenv("PLATFORM_ANSWERS", (root / "answers").c_str(), 1);
    ASSERT_EQ(run(c.script, &stack), 0);
    EXPECT_EQ(stack, c.stack);
    // The added line break lets the first line match like the others. Whole lines are compared, so
    // an expected name= is not satisfied by name=old.
    std::string shown = "\n" + readAll(root / "transcript");
    for (const std::string& line : c.shown) EXPECT_NE(shown.find("\n" + line + "\n"), std::string::npos) << line << shown;
  }
  ::unsetenv("PLATFORM_ANSWERS");
  ::unsetenv("PLATFORM_TRANSCRIPT");
}

TEST(PickerMessage, AnswerReaderTable) {
  struct Case {
    std::string bytes;
    bool ok;
    const char* path;
  };
  // A path of 255 bytes and its NUL just fits, and 256 bytes do not. Without a NUL in reach the
  // reader fails and leaves an empty path. A lone NUL is a valid message with an empty path. A
  // null path in the table stands for the bytes before the first NUL.
  const Case cases[] = {
      {"/w/a.kx6\0rest"s, true, "/w/a.kx6"},
      {"\0"s, true, ""},
      {std::string(255, 'a') + '\0', true, nullptr},
      {std::string(256, 'a') + '\0', false, ""},
      {"no nul", false, ""},
      {"", false, ""},
      {"\xe4\xb8\x80\x81/b\0"s, true, "\xe4\xb8\x80\x81/b"},  // bytes as they come
  };
  for (const Case& c : cases) {
    // Starts with other text, to show that a failed read clears the buffer too.
    char out[kPathFieldSize] = "old";
    std::span<const uint8_t> m(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(pickerAnswer(m, out), c.ok) << c.bytes.size();
    EXPECT_EQ(std::string(out), c.path ? c.path : c.bytes.substr(0, c.bytes.find('\0'))) << c.bytes.size();
  }
}

TEST(PickerMessage, FileTitle) {
  char* title = nullptr;
  int32_t length = -1;
  // The length passed in covers the whole path, here 16 bytes, of which the title is the last 8.
  // The title is allocated for the caller, who frees it.
  EXPECT_EQ(uiFileTitle("C:\\work\\part.kx6", 16, &title, &length), 0);
  EXPECT_EQ(std::string(title, static_cast<size_t>(length)), "part.kx6");
  uFree(&title);
  std::string long70 = "/w/" + std::string(70, 'n');
  // A name too long for a title gives the size it would need, 70 characters and a NUL, and hands
  // out no text. The count leaves out the folder in front.
  EXPECT_EQ(uiFileTitle(long70.c_str(), static_cast<int32_t>(long70.size()), &title, &length), 71);
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(length, 0);
  // A path that ends in a separator has no file name, which is an error and not an empty title.
  EXPECT_LT(uiFileTitle("/w/", 3, &title, &length), 0);
}

}  // namespace
