// Replacing a file is atomic: between any two file calls the layer makes, the
// target is there and whole (old or new contents). The test program stands
// in front of the C library's file calls, so each step is checked in turn,
// however busy the machine.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/kernel.h"
#include "tests/platform/kernel_test_util.h"

namespace {

// What is watched while a test replaces `target`.
struct Watch {
  bool armed = false;
  std::string target;
  std::vector<std::string> whole;     // the contents the target may show
  std::vector<std::string> faults;    // what was seen, and after which call
  std::vector<std::string> calls;     // the calls the layer made
  int failRenamesWithExdev = 0;       // the next renames fail as across volumes
};
Watch watch;
thread_local bool inside = false;  // the check's own reads pass straight through

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void check(const std::string& after) {
  if (!watch.armed || inside) return;
  inside = true;
  struct stat st;
  if (lstat(watch.target.c_str(), &st) != 0) {
    watch.faults.push_back("target missing after " + after);
  } else {
    std::string now = kxtest::readFile(watch.target);
    bool ok = false;
    for (const std::string& w : watch.whole) ok = ok || now == w;
    if (!ok) watch.faults.push_back("target partial (\"" + now + "\") after " + after);
  }
  inside = false;
}

// Runs the real call, then checks the target.
template <class Call>
auto step(const std::string& name, Call call) {
  bool watching = watch.armed && !inside;
  if (watching) watch.calls.push_back(name);
  auto rc = call();
  if (watching) {
    int saved = errno;
    check(name);
    errno = saved;
  }
  return rc;
}

}  // namespace

// Interposed calls: every way a file's name or contents can change (on
// 64-bit systems the ...64 forms are the same functions).
extern "C" {

int rename(const char* from, const char* to) {
  if (watch.armed && !inside && watch.failRenamesWithExdev > 0) {
    --watch.failRenamesWithExdev;
    watch.calls.push_back("rename (failed as across volumes)");
    errno = EXDEV;
    return -1;
  }
  static auto fn = real<int (*)(const char*, const char*)>("rename");
  return step(std::string("rename ") + from + " " + to, [&] { return fn(from, to); });
}
int renameat(int fd, const char* from, int tofd, const char* to) {
  static auto fn = real<int (*)(int, const char*, int, const char*)>("renameat");
  return step(std::string("renameat ") + from + " " + to, [&] { return fn(fd, from, tofd, to); });
}
int renameat2(int fd, const char* from, int tofd, const char* to, unsigned flags) {
  static auto fn = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return step(std::string("renameat2 ") + from + " " + to, [&] { return fn(fd, from, tofd, to, flags); });
}
int unlink(const char* path) {
  static auto fn = real<int (*)(const char*)>("unlink");
  return step(std::string("unlink ") + path, [&] { return fn(path); });
}
int unlinkat(int fd, const char* path, int flags) {
  static auto fn = real<int (*)(int, const char*, int)>("unlinkat");
  return step(std::string("unlinkat ") + path, [&] { return fn(fd, path, flags); });
}
int remove(const char* path) {
  static auto fn = real<int (*)(const char*)>("remove");
  return step(std::string("remove ") + path, [&] { return fn(path); });
}
int link(const char* from, const char* to) {
  static auto fn = real<int (*)(const char*, const char*)>("link");
  return step(std::string("link ") + from + " " + to, [&] { return fn(from, to); });
}
int truncate(const char* path, off_t length) {
  static auto fn = real<int (*)(const char*, off_t)>("truncate");
  return step(std::string("truncate ") + path, [&] { return fn(path, length); });
}
int ftruncate(int fd, off_t length) {
  static auto fn = real<int (*)(int, off_t)>("ftruncate");
  return step("ftruncate", [&] { return fn(fd, length); });
}
int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  static auto fn = real<int (*)(const char*, int, ...)>("open");
  return step(std::string("open ") + path, [&] { return fn(path, flags, mode); });
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  static auto fn = real<int (*)(int, const char*, int, ...)>("openat");
  return step(std::string("openat ") + path, [&] { return fn(dirfd, path, flags, mode); });
}
int creat(const char* path, mode_t mode) {
  static auto fn = real<int (*)(const char*, mode_t)>("creat");
  return step(std::string("creat ") + path, [&] { return fn(path, mode); });
}
FILE* fopen(const char* path, const char* how) {
  static auto fn = real<FILE* (*)(const char*, const char*)>("fopen");
  return step(std::string("fopen ") + path, [&] { return fn(path, how); });
}
ssize_t write(int fd, const void* bytes, size_t n) {
  static auto fn = real<ssize_t (*)(int, const void*, size_t)>("write");
  return step("write", [&] { return fn(fd, bytes, n); });
}
int close(int fd) {
  static auto fn = real<int (*)(int)>("close");
  return step("close", [&] { return fn(fd); });
}

}  // extern "C"

namespace {

struct Replace {
  const char* name;
  int exdevRenames;  // renames that fail as across volumes first
  BOOL (*run)(const char* from, const char* to);
};

const Replace kReplaces[] = {
    {"MoveFileExReplace", 0,
     [](const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING); }},
    {"MoveFileExCopyAcrossVolumes", 1,
     [](const char* from, const char* to) {
       return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
     }},
    {"CopyFileOverwrite", 0, [](const char* from, const char* to) { return CopyFileA(from, to, FALSE); }},
};

class FileReplace : public ::testing::TestWithParam<Replace> {};

TEST_P(FileReplace, TargetIsWholeBetweenEveryCall) {
  const Replace& r = GetParam();
  kxtest::TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string oldText(70000, 'o'), newText(90000, 'n');  // more than one buffer of a copy
  kxtest::writeFile(dir / "doc.kx6", oldText);
  kxtest::writeFile(dir / "doc.tmp", newText);

  watch = Watch{};
  watch.target = dir / "doc.kx6";
  watch.whole = {oldText, newText};
  watch.failRenamesWithExdev = r.exdevRenames;
  watch.armed = true;
  BOOL ok = r.run((dir / "doc.tmp").c_str(), (dir / "DOC.kx6").c_str());
  watch.armed = false;

  ASSERT_TRUE(ok) << GetLastError();
  std::string calls;
  for (const std::string& c : watch.calls) calls += "\n  " + c;
  // The layer's calls were seen; else the check above proved nothing.
  ASSERT_FALSE(watch.calls.empty()) << "no file call of the layer was seen";
  for (const std::string& f : watch.faults) ADD_FAILURE() << f << "; the calls:" << calls;
  EXPECT_EQ(kxtest::readFile(dir / "doc.kx6"), newText);
}

INSTANTIATE_TEST_SUITE_P(Table, FileReplace, ::testing::ValuesIn(kReplaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
