// The program folder the build made, a fresh per-user folder, and what one
// start through the real start-up path did.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "base/sysbase.h"
#include "fe/name.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "start_helpers/program_log.h"

namespace e2e {

namespace fs = std::filesystem;

inline const fs::path kProgramDir = KX_PROGRAM_DIR;
inline const char* const kImage = "Languages/English(USA).feb";

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// "index name signature" lines, as the golden lists hold them.
inline std::vector<std::string> registeredList(uint32_t count) {
  std::vector<std::string> lines;
  for (uint32_t k = 0; k < count && k < feOps.count; ++k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    lines.push_back(std::to_string(k) + ' ' + std::string(text, static_cast<size_t>(n)) + ' ' +
                    feOps.entries[k].signature);
  }
  return lines;
}
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The registration block an image carries: the operator count and hash of
// the list the program that wrote it registered. False when the file has no
// such block or is no image.
inline bool imageRegistration(const fs::path& image, uint32_t* count, uint64_t* hash) {
  std::string b = readFile(image);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
  };
  size_t at = FE_B_MARKER_LENGTH + 4;
  if (b.size() < at || b.compare(0, FE_B_MARKER_LENGTH, kFeBMarker) != 0) return false;
  // The records before the systemdict, each a 16-bit tag, a 32-bit count
  // and count elements of the tag's size.
  auto elementSize = [](uint16_t tag) -> uint32_t {
    switch (tag) {
      case 5: case 7: return 4;
      case 1: return 20;
      case 3: return 12;
      case 4: return 8192;
      case 2: case 8: case 9: return 1;
      default: return 0;
    }
  };
  std::string lastName;
  while (at + 6 <= b.size()) {
    uint16_t tag = static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    uint32_t n = u32(at + 2);
    uint32_t size = elementSize(tag);
    if (size == 0) return false;
    size_t body = at + 6, end = body + static_cast<size_t>(n) * size;
    if (end > b.size()) return false;
    if (tag == 8) lastName = std::string(b.data() + body);
    if (tag == 9 && lastName == kFeBRegistrationBlock && n == 12) {
      *count = u32(body);
      *hash = static_cast<uint64_t>(u32(body + 8)) << 32 | u32(body + 4);
      return true;
    }
    at = end;
  }
  return false;
}

// A fresh folder with a copy of the program folder the build made and an
// empty home, which this process's start-ups use (and its working folder,
// where an open console logs); removed again at the end.
struct ShippedProgram {
  fs::path root, pgm, home;
  explicit ShippedProgram(const std::string& name) {
    root = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    pgm = root / "pgm";
    home = root / "home";
    for (const char* f : {"Kestrune.ini", "KestruneCustom.ini", "draft.fe", "lang.fe", kImage})
      writeFile(pgm / f, readFile(kProgramDir / f));
    fs::create_directories(home / "Kestrune");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    aSetPgmPath((pgm.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    fs::current_path(root);
  }
  ~ShippedProgram() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }
  ShippedProgram(const ShippedProgram&) = delete;
  ShippedProgram& operator=(const ShippedProgram&) = delete;
};

// The real program, run headless to its end in its own process.
struct ProgramRun {
  int code = -1;     // exit code, or -1 when it did not exit normally
  std::string err;   // its log before a console opened
};
inline ProgramRun runProgram(const fs::path& home, const fs::path& cwd, const std::string& arg = "",
                             bool traces = true) {
  fs::path errPath = cwd / "program.err";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (traces) ::setenv("KESTRUNE_TRACE", "1", 1);
    else ::unsetenv("KESTRUNE_TRACE");
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "headless", 1);
    ::unsetenv("DISPLAY");
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    std::string path = (kProgramDir / "Kestrune").string();
    if (arg.empty()) ::execl(path.c_str(), "Kestrune", static_cast<char*>(nullptr));
    else ::execl(path.c_str(), "Kestrune", arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ProgramRun r;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.err = readFile(errPath);
  program_log::expectNoBadHandles(r.err + readFile(cwd / "fe.log"));
  return r;
}

}  // namespace e2e
