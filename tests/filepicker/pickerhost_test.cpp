// The file-dialog program: its request reader and filter helpers, and the
// program itself served by a python3 stand-in for the main program, its
// dialog answered by the layer's hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filepicker/pickreq.h"
#include "platform/src/file_dialog.h"
#include "tests/kit/checker.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Views the string's own buffer, embedded NULs included, without copying. The string must outlive
// the span.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(PickRequest, FieldsTable) {
  // A message is one mode byte, then fields each ended by a NUL: filter, title, folder, owner and,
  // for a save, the file name. In the first row S is the mode, D|*.kx6| the filter, T the title,
  // /w the folder, -5 the owner and part the name.
  struct Case {
    const char* name;
    std::string message;
    bool ok;
    char mode;
    const char* filter;
    const char* folder;
    const char* file;
    int32_t owner = 0;
  };
  // The s suffix keeps embedded NULs in the string. Literals are split after \0 where a digit
  // follows, because "\012" would be read as one octal escape, a newline, instead of a NUL and the
  // text 12.
  const Case cases[] = {
      {"save", "SD|*.kx6|\0T\0/w\0-5\0part\0"s, true, 'S', "D|*.kx6|", "/w", "part", -5},
      {"open reads no fifth field", "OD|*.kx6|\0\0/w\0" "12"s, false, 0, "", "", ""},  // the owner never ends
      {"open", "OD|*.kx6|\0\0/w\0" "12\0"s, true, 'O', "D|*.kx6|", "/w", "", 12},
      {"an owner that is not a number", "O\0\0\0" "12x\0"s, true, 'O', "", "", "", 0},
      {"open ignores what follows", "O\0\0\0" "0\0junk"s, true, 'O', "", "", ""},
      {"a save needs its name", "S\0\0\0" "0\0"s, false, 0, "", "", ""},
      {"a save's name never ends", "S\0\0\0" "0\0part"s, false, 0, "", "", ""},
      {"an empty name", "S\0\0\0" "0\0\0"s, true, 'S', "", "", ""},
      {"no NUL at all", std::string(2000, 'x'), false, 0, "", "", ""},
      {"missing fields", "SD|*.x|\0"s, false, 0, "", "", ""},
      {"empty", "", false, 0, "", "", ""},
      {"zeros are a save", std::string(2000, '\0'), true, '\0', "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pickParseRequest(bytes(c.message));
    ASSERT_EQ(r.has_value(), c.ok);
    // A refused message has no fields to compare.
    if (!r) continue;
    EXPECT_EQ(r->mode, c.mode);
    EXPECT_EQ(r->filter, c.filter);
    EXPECT_EQ(r->folder, c.folder);
    EXPECT_EQ(r->file, c.file);
    EXPECT_EQ(r->owner, c.owner);
  }
}

// The record as the chooser reads it: filters of either separator, the
// index, the default extension, the flags each dialog heeds.
TEST(FileDialogRecord, PlanTable) {
  namespace filedlg = platform::filedlg;
  // The record's filter index counts from 1 and the plan's selection from 0, so index 2 selects
  // entry 1. An index of 0, or one past the usable filters, falls back to the first entry.
  struct Case {
    const char* name;
    std::string filter;  // as the main program sends it
    DWORD index;
    const char* ext;
    bool save;
    size_t selected;
    std::string want;  // "description=pattern,pattern|..."
    const char* extension;
  };
  // The default extension loses its leading period: .kx6 and kx6 both give kx6, and a lone period
  // gives none. A description without a pattern is dropped, so index 2 in that row no longer has
  // an entry and entry 0 is selected.
  const Case cases[] = {
      {"bars", "Drawings|*.kx6;*.KX5|All|*.*|", 2, ".kx6", true, 1, "Drawings=*.kx6,*.KX5|All=*.*|", "kx6"},
      {"colons", "Drawings:*.kx6:Text:*.txt:", 1, "kx6", false, 0, "Drawings=*.kx6|Text=*.txt|", "kx6"},
      {"mixed", "A|*.a:B:*.b|", 2, nullptr, false, 1, "A=*.a|B=*.b|", ""},
      {"index beyond the list", "A|*.a|B|*.b|", 3, "", true, 0, "A=*.a|B=*.b|", ""},
      {"index 0", "A|*.a|", 0, ".", true, 0, "A=*.a|", ""},
      {"a description without pattern", "A|*.a|B|", 2, nullptr, false, 0, "A=*.a|", ""},
      {"no filters", "", 1, nullptr, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must stay alive as long as the record, which keeps a bare pointer into it.
    std::string converted = pickConvertFilter(c.filter);
    char file[260] = "part";
    OPENFILENAMEA r{};
    r.lStructSize = kOpenFileNameSize;
    r.lpstrFilter = converted.c_str();
    r.nFilterIndex = c.index;
    r.lpstrFile = file;
    r.nMaxFile = 260;
    r.lpstrDefExt = c.ext;
    // Both flags are set for both dialogs, so the checks below show which of them the plan takes
    // over for an open and which for a save.
    r.Flags = OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT;
    filedlg::Plan p = filedlg::plan(r, c.save);
    std::string got;
    for (const filedlg::Filter& f : p.filters) {
      got += f.name + "=";
      for (size_t i = 0; i < f.patterns.size(); ++i) got += (i ? "," : "") + f.patterns[i];
      got += "|";
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(p.selected, c.selected);
    EXPECT_EQ(p.extension, c.extension);
    EXPECT_EQ(p.title, c.save ? "Save As" : "Open");
    EXPECT_EQ(p.name, "part");
    EXPECT_EQ(p.mustExist, !c.save);  // each dialog heeds only its own flag
    EXPECT_EQ(p.overwritePrompt, c.save);
  }
  // Letters become a set of both cases and digits stay as they are. The pattern *.* becomes a
  // plain * so that names without a period match too, and a byte outside ASCII passes unchanged.
  EXPECT_EQ(filedlg::caseless("*.kx6"), "*.[kK][xX]6");
  EXPECT_EQ(filedlg::caseless("*.*"), "*");
  EXPECT_EQ(filedlg::caseless("\xe9*"), "\xe9*");
}

// What the user chose, back into the record: the default extension, the
// longest path the record holds, names as their bytes whatever the code
// page, and the filter chosen.
TEST(FileDialogRecord, ChosenPathTable) {
  namespace filedlg = platform::filedlg;
  const std::string folder259 = "/" + std::string(250, 'f') + "/";  // 252 bytes
  const std::string cjk = "/w/\xe4\xb8\x80\xe4\xba\x8c";        // UTF-8 beyond the code page
  // offset is the byte position where the name starts and extension the one just after its period:
  // in /w/part.kx6 these are 3 and 8. Without an extension the second is the length of the path, 7
  // for /w/part.
  struct Case {
    const char* name;
    std::string chosen;
    const char* ext;
    std::string path;  // empty: refused
    WORD offset, extension;
    std::string title;
  };
  // The record has room for 259 bytes and a NUL. The folder takes 252, so abc.kx6 makes 259 and
  // fits, while abcd.kx6 makes 260 and is refused. The length is judged with the added extension,
  // not on the name as typed.
  const Case cases[] = {
      {"extension added", "/w/part", "kx6", "/w/part.kx6", 3, 8, "part.kx6"},
      {"an extension kept", "/w/part.old", "kx6", "/w/part.old", 3, 8, "part.old"},
      {"a period in the folder only", "/w.d/part", "kx6", "/w.d/part.kx6", 5, 10, "part.kx6"},
      {"no default extension", "/w/part", nullptr, "/w/part", 3, 7, "part"},
      {"259 characters", folder259 + "abc", "kx6", folder259 + "abc.kx6", 252, 256, "abc.kx6"},
      {"260 characters", folder259 + "abcd", "kx6", "", 0, 0, ""},
      {"a folder", "/w/", "kx6", "", 0, 0, ""},
      {"outside the code page", cjk + ".kx6", "kx6", cjk + ".kx6", 3, 10, "\xe4\xb8\x80\xe4\xba\x8c.kx6"},
      {"bytes that are not UTF-8", "/w/caf\xe9", "kx6", "/w/caf\xe9.kx6", 3, 8, "caf\xe9.kx6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char file[260] = {}, title[260] = {};
    OPENFILENAMEA r{};
    r.lStructSize = kOpenFileNameSize;
    r.lpstrFile = file;
    r.nMaxFile = 260;
    r.lpstrFileTitle = title;
    r.nMaxFileTitle = 260;
    r.lpstrDefExt = c.ext;
    r.nFilterIndex = 1;
    // The extension is added first so that the refusal check and the delivery both see the final
    // path.
    std::string path = filedlg::withExtension(filedlg::plan(r, true), c.chosen);
    std::string why = filedlg::refusal(r, path);
    if (c.path.empty()) {
      EXPECT_NE(why, "");
      continue;
    }
    EXPECT_EQ(why, "");
    ASSERT_TRUE(filedlg::deliver(r, path, 2));
    EXPECT_EQ(std::string(file), c.path);
    EXPECT_EQ(r.nFileOffset, c.offset);
    EXPECT_EQ(r.nFileExtension, c.extension);
    EXPECT_EQ(std::string(title), c.title);
    // The record went in with index 1, so a 2 here shows that the chosen filter was written back.
    EXPECT_EQ(r.nFilterIndex, 2u);
  }
  // The record never takes a path it cannot hold, even past the check.
  char file[260] = "old";
  OPENFILENAMEA r{};
  r.lpstrFile = file;
  r.nMaxFile = 260;
  // 252 + 8 = 260 bytes leave no room for the NUL. The old contents must survive, and the reason
  // is left for CommDlgExtendedError.
  EXPECT_FALSE(filedlg::deliver(r, folder259 + "abcdefgh", 1));
  EXPECT_STREQ(file, "old");
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST(PickRequest, FilterHelpersTable) {
  struct Ext {
    std::string filter;
    const char* ext;
  };
  // The extension is the first pattern without its star, read up to the next bar or the end. The
  // first bar has to lie within the first 100 characters: 99 letters put it in the hundredth place
  // and it counts, 100 letters push it out and the result is empty.
  const Ext exts[] = {
      {"Drawings|*.kx6|All files|*.*|", ".kx6"},
      {"", ""},
      {std::string(150, 'd'), ""},                // no '|' in the first 100 characters
      {std::string(99, 'd') + "|*.x|", ".x"},     // the hundredth character
      {std::string(100, 'd') + "|*.x|", ""},
      {"D|", ""},
      {"D|*", ""},
      {"D|*.kx6", ".kx6"},
  };
  for (const Ext& e : exts) EXPECT_EQ(pickDefaultExtension(e.filter), e.ext) << e.filter;

  // Either separator becomes a NUL. The last separator's NUL and two more end the list.
  EXPECT_EQ(pickConvertFilter("A|*.a|B:*.b|"), "A\0*.a\0B\0*.b\0\0\0"s);
  std::string converted = pickConvertFilter("A|*.a|B|*.b|");
  struct Field {
    std::string text;
    int n;
    std::string pair;
  };
  // Pairs are numbered from 1 and returned with the NUL between description and pattern. A number
  // of 0 or past the end gives an empty string, and a description at the end without a pattern
  // comes back alone.
  const Field fields[] = {
      {converted, 1, "A\0*.a"s}, {converted, 2, "B\0*.b"s}, {converted, 3, ""}, {converted, 0, ""},
      {"A\0*.a\0B"s, 2, "B"},    {"", 1, ""},
  };
  for (const Field& f : fields) EXPECT_EQ(pickNulField(f.text, f.n), f.pair) << f.n;
  EXPECT_EQ(pickCutAtNul("ab\0cd"s), "ab");

  auto a = pickAnswer("/w/\xe4\xb8\x80.kx6");  // double-byte characters as their bytes
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data())), "/w/\xe4\xb8\x80.kx6");
  EXPECT_EQ(a[1999], 0);
  // An answer has 2000 bytes and needs one for the NUL, so a path of 2000 characters is not cut
  // short but replaced by zeros, which means no path.
  auto tooLong = pickAnswer(std::string(2000, 'p'));
  EXPECT_EQ(std::count(tooLong.begin(), tooLong.end(), 0), 2000);
}

// Gives each test its own folder for sockets, request, replies and transcript. The environment
// variables set here reach the programs a test starts.
class PickerHost : public ::testing::Test {
 protected:
  void SetUp() override {
    static int fixtures = 0;  // short: a socket's path has room for 107 bytes
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for tests within one process.
    root = fs::temp_directory_path() / ("kxph" + std::to_string(getpid()) + "_" + std::to_string(++fixtures));
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("PLATFORM_TRANSCRIPT", (root / "transcript").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("PLATFORM_TRANSCRIPT");
    ::unsetenv("PLATFORM_ANSWERS");
    // The error code overload keeps a failed removal from throwing during teardown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Serves the program the request; the answer it sent (empty when none)
  // and whether the first message was the 2000 zero bytes.
  std::string exchange(const std::string& request, const char* answer, const std::string& arguments = "") {
    // Old replies go first, so a program that sends nothing reads as empty instead of repeating
    // the previous exchange.
    for (const char* f : {"out.1", "out.2", "transcript"}) fs::remove(root / f);
    // The temporary stream closes at the end of the statement, so the request is complete on disk
    // before the server starts.
    std::ofstream(root / "request", std::ios::binary) << request;
    std::ofstream(root / "answers") << (answer ? answer : "") << "\n";
    ::setenv("PLATFORM_ANSWERS", (root / "answers").c_str(), 1);
    std::vector<std::string> argv{checker::script("filepicker/helpers/server.py"), kxPath(KX_PROGRAM_DIR, "/FilePickerHost"),
                                  (root / "pipes").string(), (root / "request").string(), (root / "out").string()};
    // Extra words are appended after the output prefix and reach the server script as separate
    // arguments.
    std::istringstream words(arguments);
    for (std::string w; words >> w;) argv.push_back(w);
    EXPECT_TRUE(checker::passed(checker::python(argv)));
    std::string first = read("out.1");
    if (!first.empty()) EXPECT_EQ(first, std::string(2000, '\0'));
    return read("out.2");
  }
  // A file that does not exist reads as an empty string, which is how a missing reply is told
  // apart from a reply of 2000 zeros.
  std::string read(const char* name) {
    std::ifstream in(root / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The text must not exceed 2000 bytes: the unsigned subtraction would wrap and the string
  // constructor would throw.
  static std::string padded(const std::string& s) { return s + std::string(2000 - s.size(), '\0'); }
  fs::path root;
};

TEST_F(PickerHost, DialogsAndAnswersTable) {
  struct Case {
    const char* name;
    std::string request;
    const char* answer;
    std::string sent;                // the path the program sent back
    std::vector<std::string> shown;  // transcript lines; empty: no dialog
  };
  // A bare name in the scripted answer is joined to the request's folder, and the extension comes
  // from the first pattern: part in /w becomes /w/part.kx6. Rows with an empty list of shown lines
  // expect no dialog, yet the program must still reply.
  const Case cases[] = {
      {"save with the pattern's extension", padded("SDrawings|*.kx6|All|*.*|\0\0/w\0" "77\0part\0"s), "save part",
       "/w/part.kx6", {"kind=save", "flags=0x6", "filter=Drawings|*.kx6", "filter=All|*.*", "name=part", "ext=.kx6"}},
      {"save with an empty filter", padded("S\0\0/w\0" "0\0\0"s), "save x", "/w/x", {"kind=save", "name=", "ext="}},
      {"save without a bar near the start", padded("S" + std::string(150, 'd') + "\0\0/w\0" "0\0n\0"s), "save n",
       "/w/n", {"kind=save", "ext="}},
      {"open", padded("OD|*.kx6|\0Pick\0/w\0" "0\0ignored\0"s), "open /w/a.kx6", "/w/a.kx6",
       {"kind=open", "title=Pick", "flags=0x1000", "filter=D|*.kx6", "name=", "ext="}},
      {"double-byte characters", padded("O\0\0\0" "0\0"s), "open /w/\xe4\xb8\x80\xa4", "/w/\xe4\xb8\x80\xa4", {"kind=open"}},
      {"cancel", padded("O\0\0\0" "0\0"s), "cancel", "", {"answer=cancel"}},
      {"a default name past 260 characters", padded("S\0\0\0" "0\0"s + std::string(300, 'n') + '\0'), "save x", "", {}},
      {"a request without NUL", std::string(2000, 'x'), "open /w/a", "", {}},
      {"missing fields", "SD|*.x|\0"s, "save x", "", {}},
      {"a title that never ends", "S\0" + std::string(1998, 't'), "save x", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sent = exchange(c.request, c.answer);
    ASSERT_EQ(sent.size(), 2000u);
    // Strips the zero padding. For a reply of zeros the search gives npos, and npos + 1 wraps to
    // 0, so the result is an empty string.
    EXPECT_EQ(sent.substr(0, sent.find_last_not_of('\0') + 1), c.sent);
    // The newline in front lets the first transcript line match like the others. Matching whole
    // lines matters: a bare search for name= would also succeed on name=part.
    std::string shown = "\n" + read("transcript");
    if (c.shown.empty()) EXPECT_EQ(shown, "\n");
    for (const std::string& line : c.shown) EXPECT_NE(shown.find("\n" + line + "\n"), std::string::npos) << line << shown;
  }
}

// With no display to show the chooser on, the answer is no path and the
// log says why; a run headless on purpose stays silent.
TEST_F(PickerHost, NoDisplayAnswersNoPathAndSaysWhy) {
  struct Case {
    const char* name;
    const char* display;  // nullptr: unset
    const char* backend;
    const char* logged;   // nullptr: nothing
  };
  const Case cases[] = {
      {"no DISPLAY", nullptr, nullptr, "no display (DISPLAY is not set)"},
      {"a display that does not answer", ":9999", nullptr, "the display \":9999\" cannot be opened"},
      {"headless on purpose", nullptr, "headless", nullptr},
  };
  std::ofstream(root / "request", std::ios::binary) << padded("OD|*.kx6|\0\0/w\0" "0\0"s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unsetenv("PLATFORM_ANSWERS");
    // The environment outlasts a row, so both variables are set or cleared for each one. With the
    // scripted answers removed as well, the program has to look for a real display.
    c.display ? ::setenv("DISPLAY", c.display, 1) : ::unsetenv("DISPLAY");
    c.backend ? ::setenv("PLATFORM_BACKEND", c.backend, 1) : ::unsetenv("PLATFORM_BACKEND");
    fs::remove(root / "out.2");
    // Runs the server directly because exchange would put the scripted answers back and does not
    // hand out the error output checked below.
    checker::Run r = checker::python({checker::script("filepicker/helpers/server.py"), kxPath(KX_PROGRAM_DIR, "/FilePickerHost"),
                                      (root / "pipes").string(), (root / "request").string(), (root / "out").string()});
    EXPECT_TRUE(checker::passed(r));
    // A reply of zeros still arrives, so the main program is not left waiting when no dialog can
    // be shown.
    EXPECT_EQ(read("out.2"), std::string(2000, '\0'));
    if (c.logged)
      EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("FilePickerHost:"), std::string::npos) << r.err;
  }
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  ::unsetenv("DISPLAY");
}

// GTK comes with the file-dialog program's chooser module alone: the
// program itself, the main programs and the layer's library start as they
// did without it.
TEST(FilePickerLink, OnlyTheFileDialogProgramLoadsGtk) {
  struct Case {
    const char* file;
    bool gtk;
  };
  for (const Case& c : {Case{"libkxchooser.so", true}, Case{"FilePickerHost", false}, Case{"libplatform.so", false}, Case{"Kestrune", false},
                        Case{"KestruneCustom", false}}) {
    SCOPED_TRACE(c.file);
    // ldd lists libraries needed at load time, including those pulled in through others, but not
    // ones opened later by dlopen. The host can therefore load the chooser module at run time and
    // still show no GTK here.
    const checker::Run ldd = checker::run({"ldd", kxPath(KX_PROGRAM_DIR, "/") + std::string(c.file)});
    ASSERT_TRUE(checker::passed(ldd));
    EXPECT_EQ(ldd.out.find("libgtk-3.so") != std::string::npos, c.gtk) << ldd.out;
    EXPECT_EQ(ldd.out.find("libgdk-3.so") != std::string::npos, c.gtk) << ldd.out;
  }
}

// Only the endpoint named on the command line: none, or one whose folder is
// not private, ends the program at once without a dialog.
TEST_F(PickerHost, NoEndpointNoDialog) {
  for (const char* arguments : {"_spawnl two", "_spawnl two mynamedpipe"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(exchange(padded("O\0\0\0" "0\0"s), "open /w/a", arguments), "");
    EXPECT_EQ(read("out.1"), "");
    EXPECT_EQ(read("transcript"), "");
  }
  fs::create_directories(root / "open");
  // Replaces the permissions outright, so the result does not depend on the umask. The execute bit
  // for others is enough to make the folder no longer private.
  fs::permissions(root / "open", fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  ::setenv("PLATFORM_PIPE_NS", (root / "open").c_str(), 1);
  auto start = std::chrono::steady_clock::now();
  // The pipe name itself is well formed this time, so the folder's permissions are what ends the
  // program. It must exit with success, and the time limit shows that it does not sit waiting for
  // a connection.
  EXPECT_TRUE(checker::passed(checker::run({kxPath(KX_PROGRAM_DIR, "/FilePickerHost"), "_spawnl", "two", "\\\\.\\pipe\\x"})));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::unsetenv("PLATFORM_PIPE_NS");
  EXPECT_EQ(read("transcript"), "");
}

}  // namespace
