/*
 * Feeds scripted answers to boxes and dialogs, and records what was shown. Answers wait in one
 * queue, filled from the PLATFORM_ANSWERS file on first need and by pushAnswer, and are taken from
 * the front. A child process can be handed a file of its own holding at most one of them.
 * Transcript entries are kept in memory and also appended to a file when one is named. Problems go
 * to a replaceable failure handler.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/src/test_hooks.h"

namespace platform::hooks {
namespace {

void defaultFailure(const char* message) {
  std::fprintf(stderr, "platform test failure: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

// A handler set by a test may return, unlike the default, so code after fail() must still leave a
// sound state.
testing::FailureHandler failureHandler = defaultFailure;

struct Answers {
  bool fileRead = false;
  std::deque<Answer> queue;
  std::vector<testing::TranscriptEntry> transcript;
};

// Built on first use, so a static initializer in another file may already push answers.
Answers& answers() {
  static Answers a;
  return a;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

constexpr std::string_view kKinds[] = {"box", "open", "save", "folder", "color", "print", "cancel"};
constexpr std::string_view kBoxAnswers[] = {"IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO"};

// Parses one answer line; false (after reporting) when it cannot be read.
bool parse(std::string_view line, Answer* out) {
  // "save  /tmp/a b.txt" gives kind "save" and argument "/tmp/a b.txt": only the first gap splits,
  // so paths may contain spaces.
  line = trim(line);
  size_t space = line.find_first_of(" \t");
  std::string_view kind = line.substr(0, space);
  std::string_view argument = space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
  bool known = false;
  for (std::string_view k : kKinds) known = known || k == kind;
  bool fits = known;
  // "cancel" takes no argument, "box" takes one of the listed names, and the other kinds take any
  // text that is not empty.
  if (kind == "cancel") fits = argument.empty();
  else if (kind == "box") {
    fits = false;
    for (std::string_view b : kBoxAnswers) fits = fits || b == argument;
  } else if (known) fits = !argument.empty();
  if (!fits) {
    fail("unreadable answer \"" + std::string(line) + "\"");
    return false;
  }
  out->kind = kind;
  out->argument = argument;
  return true;
}

void readAnswerFile(Answers& a) {
  // Set before anything can fail, so a missing or unreadable file is reported once and not at
  // every request.
  a.fileRead = true;
  const char* path = std::getenv("PLATFORM_ANSWERS");
  if (!path || !*path) return;
  // Plain stdio: a stream would set up the C++ locales, the largest part of
  // a headless dialog in a program started for one answer.
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path, "re"), std::fclose);
  if (!in) {
    fail(std::string("cannot read PLATFORM_ANSWERS file ") + path);
    return;
  }
  std::deque<Answer> fromFile;
  char* buffer = nullptr;
  size_t capacity = 0;
  // getline grows the one buffer as needed, and it is freed once after the loop. The views into it
  // last only until the next read, which is why parse copies them into strings.
  for (ssize_t n; (n = getline(&buffer, &capacity, in.get())) >= 0;) {
    std::string_view t = trim(std::string_view(buffer, static_cast<size_t>(n)));
    if (t.empty() || t.front() == '#') continue;
    Answer ans;
    // An unreadable line is reported and skipped; the lines after it still count.
    if (parse(t, &ans)) fromFile.push_back(std::move(ans));
  }
  std::free(buffer);
  // Answers pushed in code before the first element was shown follow the file's.
  fromFile.insert(fromFile.end(), a.queue.begin(), a.queue.end());
  a.queue = std::move(fromFile);
}

}  // namespace

void fail(const std::string& message) { failureHandler(message.c_str()); }

// False when no answer is left, and *out is then unchanged.
bool takeAnswer(Answer* out) {
  Answers& a = answers();
  if (!a.fileRead) readAnswerFile(a);
  if (a.queue.empty()) return false;
  *out = std::move(a.queue.front());
  a.queue.pop_front();
  return true;
}

// Returns the path of the file written for the child, or an empty string when none was made.
// *dialogAnswer tells whether the front answer moved into it, and so left this queue.
std::string childAnswerFile(bool* dialogAnswer) {
  *dialogAnswer = false;
  const char* path = std::getenv("PLATFORM_ANSWERS");
  if (!path || !*path) return {};
  Answers& a = answers();
  if (!a.fileRead) readAnswerFile(a);
  // Nothing left of ours: the child reads the file as it stands.
  if (a.queue.empty()) return {};
  // Process id and counter keep names apart, as in "answers.child-812-1" and then
  // "answers.child-812-2".
  static unsigned count = 0;
  std::string child = std::string(path) + ".child-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(child.c_str(), "we"), std::fclose);
  if (!out) return {};
  // Only a dialog's answer: a box's belongs to this process, whatever the
  // child turns out to be.
  constexpr std::string_view kChildKinds[] = {"open", "save", "folder", "cancel"};
  // When the front answer is of another kind it stays queued, and the child's file is left empty,
  // so the child finds no answers there.
  if (!a.queue.empty() &&
      std::find(std::begin(kChildKinds), std::end(kChildKinds), a.queue.front().kind) != std::end(kChildKinds)) {
    const Answer& next = a.queue.front();
    std::fprintf(out.get(), "%s%s%s\n", next.kind.c_str(), next.argument.empty() ? "" : " ", next.argument.c_str());
    a.queue.pop_front();
    *dialogAnswer = true;
  }
  return child;
}

// A child process's transcript reaches its test through PLATFORM_TRANSCRIPT.
void appendToFile(const testing::TranscriptEntry& e) {
  const char* path = std::getenv("PLATFORM_TRANSCRIPT");
  if (!path || !*path) return;
  // Opened anew in append mode for each entry and closed on return, so earlier entries survive and
  // this one is written out at once. A blank line ends the entry.
  std::ofstream out(path, std::ios::app);
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%x", e.type);
  out << "kind=" << e.kind << "\ntitle=" << e.title << "\nflags=" << flags << "\n";
  if (!e.text.empty()) out << e.text << "\n";
  out << "answer=" << e.answer << "\n\n";
}

void record(testing::TranscriptEntry entry) {
  // Must come first: the next line moves the entry's strings away.
  appendToFile(entry);
  answers().transcript.push_back(std::move(entry));
}

}  // namespace platform::hooks

namespace platform::testing {

FailureHandler setFailureHandler(FailureHandler handler) {
  FailureHandler previous = hooks::failureHandler;
  // Null brings back the aborting default. The previous handler is returned so that a test can
  // restore it.
  hooks::failureHandler = handler ? handler : hooks::defaultFailure;
  return previous;
}

void pushAnswer(std::string_view line) {
  hooks::Answer a;
  if (hooks::parse(line, &a)) hooks::answers().queue.push_back(std::move(a));
}

// Reads the file first if needed, so two answers in the file and one pushed count as 3.
size_t pendingAnswers() {
  hooks::Answers& a = hooks::answers();
  if (!a.fileRead) hooks::readAnswerFile(a);
  return a.queue.size();
}

void clearAnswers() {
  hooks::Answers& a = hooks::answers();
  // The next request reads the answer file again from its start.
  a.fileRead = false;
  a.queue.clear();
  a.transcript.clear();
}

const std::vector<TranscriptEntry>& transcript() { return hooks::answers().transcript; }

}  // namespace platform::testing
