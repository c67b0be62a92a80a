// The block is what documents store: each kind's field holds its folder
// NUL-ended within 261 bytes (a longer folder is refused, never cut), and
// the tail behind the fifth field is only ever loaded and stored again.
// Fields read from a document may lack their NUL; every read of a field
// stops at its end.
#include "exchange/defdir.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/alloc.h"
#include "base/sysbase.h"
#include "fe/op.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "platform/win/kernel.h"
#include "platform/win/shell.h"
#include "platform/win/user.h"

namespace {

std::array<uint8_t, kDefDirBlockSize> block{};

bool noBrowser(const char*, char*, int32_t) { return false; }

constexpr DefDirSeams kLeastDefDirSeams = {.browse = noBrowser};

constexpr const char* kTitles[kDefDirKinds] = {"Select OPEN Directory", "Select SAVE Directory",
                                               "Select IMPORT Directory", "Select EXPORT Directory",
                                               "Select SYMBOL Directory"};

bool isKind(int32_t kind) { return kind >= 1 && kind <= kDefDirKinds; }

char* field(int32_t kind) {
  return reinterpret_cast<char*>(block.data()) + static_cast<ptrdiff_t>(kind - 1) * kDefDirFieldSize;
}

std::string_view folderOf(int32_t kind) {
  if (!isKind(kind)) return {};
  const char* f = field(kind);
  return {f, strnlen(f, kDefDirFieldSize)};
}

// Stores a folder that fits its field with the NUL; false otherwise.
bool setFolder(int32_t kind, std::string_view path) {
  if (path.size() >= static_cast<size_t>(kDefDirFieldSize)) return false;
  char* f = field(kind);
  std::memset(f, 0, kDefDirFieldSize);
  if (!path.empty()) std::memcpy(f, path.data(), path.size());
  return true;
}

std::string_view fileNameOf(FeText path) {
  std::string_view p(path.text, static_cast<size_t>(std::max(path.length, 0)));
  size_t cut = p.find_last_of("/\\");
  return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

int newText(std::string_view text, FeTextOut* out) {
  out->length = static_cast<int32_t>(text.size());
  out->text = strMake(text.data(), out->length, nullptr);
  return 0;
}

using HomePathFn = int (*)(const char*, int32_t, char**, int32_t*);

// Opens the folder in the desktop's file manager; what that answers does
// not matter to the script.
int openInShell(HomePathFn homePath) {
  char* path = nullptr;
  int32_t length = 0;
  if (homePath("", 0, &path, &length) == 0 && path) ShellExecuteA(HWND{}, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
  uFree(&path);
  return 0;
}

}  // namespace

DefDirSeams defDirSeams = kLeastDefDirSeams;
void defDirSeamsReset() { defDirSeams = kLeastDefDirSeams; }

std::span<const uint8_t, kDefDirBlockSize> defDirBlock() { return block; }

int defDirPathGet(int32_t kind, const char** text, int32_t* length) {
  std::string_view folder = folderOf(kind);
  *text = folder.data() ? folder.data() : "";
  *length = static_cast<int32_t>(folder.size());
  return 0;
}

int aSetDirectryFromDlog(int32_t kind) {
  if (!isKind(kind)) return 0;
  char chosen[1024] = {};
  // A folder that does not fit its field counts as cancelled.
  if (defDirSeams.browse(kTitles[kind - 1], chosen, sizeof chosen)) setFolder(kind, {chosen, strnlen(chosen, sizeof chosen)});
  return 0;
}

int aGetDirectryPath(int32_t kind, FeTextOut* out) { return newText(folderOf(kind), out); }

int aSetDirectryFromText(FeText path, int32_t kind, int32_t* out) {
  *out = 1;
  if (path.length <= 0) {
    if (isKind(kind)) setFolder(kind, {});
    return 0;
  }
  std::string text(path.text, static_cast<size_t>(path.length));
  const DWORD attributes = GetFileAttributesA(text.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      text.size() >= static_cast<size_t>(kDefDirFieldSize)) {
    *out = 0;
    return 0;
  }
  if (isKind(kind)) setFolder(kind, text);
  return 0;
}

int aDeletePath(FeText path, FeTextOut* out) {
  if (path.length <= 0) return 0;
  return newText(fileNameOf(path), out);
}

int ShortFileName(FeText path, FeTextOut* out) { return newText(fileNameOf(path), out); }

int aGoToUserFolder() { return openInShell(userHomePath); }
int aGoToAllUsersFolder() { return openInShell(aAllUserHomePath); }

int32_t defDirVarIO(const char* name, void*, IOStream* s) {
  if (std::strcmp(name, "$DEFAULTDIR") != 0) return 0;
  std::array<uint8_t, kDefDirBlockSize> work = block;
  int32_t length = kDefDirBlockSize;
  int32_t bytes = ioFormat(s, "i", &length);
  // A longer record has only its block read (the section's reader moves on
  // to the next record); a shorter one leaves the rest as it is.
  length = std::clamp(length, 0, kDefDirBlockSize);
  if (length > 0) bytes += ioFormat(s, "*b", length, work.data());
  if (ioReading(s) && docVarGlobalsApply(s) && !s->failed) block = work;
  return bytes;
}

void defaultDirInit() {
  block.fill(0);
  feInstallOpDS<aSetDirectryFromDlog>("aSetDirectryFromDlog", "!l");
  feInstallOpDS<aGetDirectryPath>("aGetDirectryPath", "!l#S");
  feInstallOpDS<aSetDirectryFromText>("aSetDirectryFromText", "!Sl#l");
  feInstallOpDS<aDeletePath>("aDeletePath", "!S#S");
  docVarDef(defDirVarIO, {"$DEFAULTDIR"});
}

void userFolderInit() {
  feInstallOpDS<aGoToUserFolder>("aGoToUserFolder", "!");
  feInstallOpDS<aGoToAllUsersFolder>("aGoToAllUsersFolder", "!");
}
