/*
 * Implements the file, folder and path built-ins of the script language on top of the C runtime.
 * File errors mostly go back to the script as plain numbers, on the operand stack or through an
 * error result, while wrong argument types or lengths are returned as FE_ codes. The folder walks
 * share walkFolder, which lists one folder, sorts the names and runs a script procedure on each
 * full path. The path helpers split, join and thin out paths purely as text, without looking at
 * the disk.
 */
#include "ui/fileops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/strutil.h"
#include "base/sysbase.h"
#include "fe/array.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/file.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/win/crt.h"
#include "ui/files.h"

namespace {

// FeText carries a length, so the text is copied into a string that can give the runtime calls
// their terminating zero.
std::string textOf(FeText t) { return std::string(t.text, static_cast<size_t>(t.length)); }

// Values outside 32 bits are pinned to the nearest limit instead of wrapping: a file of
// 3,000,000,000 bytes is pushed as 2147483647.
int pushInt(int64_t n) {
  FeObj v;
  feMakeInt(&v, static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
  return fePushFree(&feOperandStack, &v);
}


}  // namespace

int uiOpGetFileStat(FeText path) {
  if (path.length > kUiFilePathMax) return pushInt(WIN_ENAMETOOLONG);
  std::string p = textOf(path);
  win_stat_t st;
  if (_stat(p.c_str(), &st) != 0) return pushInt(win_errno());
  if ((st.mode & _S_IFMT) == _S_IFDIR) {
    for (int64_t n : {st.ctime, st.mtime, int64_t{1}, int64_t{0}})
      if (int rc = pushInt(n)) return rc;
    return 0;
  }
  if (int rc = fePushString("????")) return rc;
  if (int rc = fePushString(uiCreatorCode(p))) return rc;
  if (int rc = pushInt(st.ctime)) return rc;
  if (int rc = pushInt(st.mtime)) return rc;
  FeObj locked;
  feMakeBool(&locked, !(st.mode & _S_IWRITE));
  if (int rc = fePushFree(&feOperandStack, &locked)) return rc;
  for (int64_t n : {st.size, int64_t{0}, int64_t{2}, int64_t{0}})
    if (int rc = pushInt(n)) return rc;
  return 0;
}

// Only the read-only flag reaches the disk; the type and creator are checked for their length of
// four. Each failure is reported through *error with a return of 0, so the script gets a number to
// test and no error is raised.
int uiOpSetFileStat(FeText path, FeText type, FeText creator, int32_t, int32_t, int32_t readOnly, int32_t,
                    int32_t* error) {
  if (type.length != 4 || creator.length != 4) {
    *error = EINVAL;
    return 0;
  }
  if (path.length > kUiFilePathMax) {
    *error = WIN_ENAMETOOLONG;
    return 0;
  }
  std::string p = textOf(path);
  win_stat_t st;
  if (_stat(p.c_str(), &st) != 0) {
    *error = win_errno();
    return 0;
  }
  // A folder has no lock of its own here.
  if ((st.mode & _S_IFMT) == _S_IFDIR) {
    *error = EISDIR;
    return 0;
  }
  *error = uiErrno(_chmod(p.c_str(), readOnly ? _S_IREAD : _S_IREAD | _S_IWRITE));
  return 0;
}

int uiOpSeek(int32_t offset, int32_t origin, const FeObj* file) {
  if (!feIs(file, FeType::File)) return FE_TYPECHECK;
  FeFile* f = file->file;
  // A file object without a stream has no position to move, so it answers as if at its end.
  if (!f->stream) return FE_EOF;
  if (std::fseek(f->stream, offset, origin) != 0) return FE_IOERROR;
  f->pushed = 0;  // what was pushed back belonged to the old position
  return 0;
}

int uiOpDeleteFile(FeText path, int32_t* error) { return uiDeleteFile(path.text, path.length, error); }

int uiOpRenameFile(FeText from, FeText to, int32_t* error) {
  *error = uiRenameFile(textOf(from).c_str(), textOf(to).c_str());
  return 0;
}

int uiOpCreateDir(FeText path, int32_t* error) {
  *error = path.length > kUiCreatePathMax ? WIN_ENAMETOOLONG : uiErrno(_mkdir(textOf(path).c_str()));
  return 0;
}

int uiOpCreateFile(FeText path, FeText type, FeText creator, int32_t* error) {
  return uiCreateFile(path.text, path.length, type.text, type.length, creator.text, creator.length, error);
}

// Splits at both kinds of slash and keeps empty pieces. "C:\a\b.txt" gives "C:", "a" and "b.txt";
// "a\" gives "a" and "". A path without any slash gets an empty piece in front, so "b.txt" gives
// "" and "b.txt", and the result has at least two elements.
int uiOpParsePath(FeText path, FeObj* parts) {
  std::string_view p(path.text, static_cast<size_t>(path.length));
  std::vector<std::string_view> pieces;
  if (p.find_first_of("\\/") == std::string_view::npos) pieces.emplace_back();
  for (size_t start = 0;;) {
    size_t at = p.find_first_of("\\/", start);
    // Without a further slash the count is npos, which takes the whole rest of the text.
    pieces.push_back(p.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  // The array is made at its full size first and then filled in place, so a string that fails
  // midway needs only the one feFree of the array.
  if (int rc = feMakeArray(parts, nullptr, static_cast<int32_t>(pieces.size()))) return rc;
  for (size_t k = 0; k < pieces.size(); ++k)
    if (int rc = feMakeString(&feArrElems(parts->arr)[k], pieces[k].data(), static_cast<int32_t>(pieces[k].size()))) {
      feFree(parts);
      return rc;
    }
  return 0;
}

// Joins with backslashes, whichever slash the parts were once split at. An empty first element
// yields a leading backslash: "" and "b.txt" give "\b.txt". An empty array gives an empty path.
int uiOpMakePath(const FeObj* parts, FeObj* path) {
  if (!feIs(parts, FeType::Array)) return FE_TYPECHECK;
  std::string joined;
  for (int32_t k = 0; k < parts->len; ++k) {
    const char* text;
    int32_t length;
    // An array object may view a part of a larger one, hence parts->start is added to the index.
    if (int rc = feValText(&feArrElems(parts->arr)[parts->start + k], &text, &length)) return rc;
    if (k > 0) joined += '\\';
    joined.append(text, static_cast<size_t>(length));
  }
  return feMakeString(path, joined.data(), static_cast<int32_t>(joined.size()));
}

// ---- Folder walks ----------------------------------------------------------------
namespace {

// One walk request. The codes are checked, then kept unused.
struct FileFilter {
  bool recurse;
  const FeObj* procedure;
  // The ending a name must have; walkFolder puts a "*" in front of it.
  std::string pattern;
};

// Runs the procedure on the folder's matching files, sub-folders first when
// met; 0, or the first non-zero result of this folder's own files.
int walkFolder(const FileFilter& f, const std::string& folder) {
  // The same search finds files and sub-folders, so a sub-folder is met only when its own name
  // matches the pattern too.
  std::string search = folder + "\\*" + f.pattern;
  _finddata_t entry;
  intptr_t handle = _findfirst(search.c_str(), &entry);
  // A missing folder and one without matches look alike here: both count as nothing to do.
  if (handle == -1) return 0;
  std::vector<std::string> names;
  names.reserve(16);
  do {
    // A continue in this loop still evaluates the condition, so _findnext moves on to the next
    // entry.
    std::string_view name(entry.name);
    // Each path must fit the request's 256-byte field.
    if (folder.size() + 1 + name.size() > static_cast<size_t>(kUiFilePathMax)) continue;
    // Hidden and system files are passed over, but a hidden folder is still walked. The test for a
    // leading dot keeps "." and ".." from recursing without end. The result of the inner walk is
    // dropped, so a failure there ends that sub-folder only.
    if (entry.attrib & (_A_HIDDEN | _A_SYSTEM | _A_SUBDIR)) {
      // A link to a folder may lead back up the tree: it is not walked.
      if (f.recurse && (entry.attrib & _A_SUBDIR) && !(entry.attrib & WIN_A_LINK) && name[0] != '.')
        walkFolder(f, folder + "\\" + std::string(name));
      continue;
    }
    names.emplace_back(name);
  } while (_findnext(handle, &entry) == 0);
  // The search is closed before the procedure runs on this folder's files, so a procedure that
  // adds or deletes files does not disturb the listing.
  _findclose(handle);

  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = alphancmp(a.c_str(), b.c_str(), static_cast<int32_t>(std::max(a.size(), b.size())));
    // Names that alphancmp holds equal fall back to a plain comparison, which keeps the order
    // definite.
    return c != 0 ? c < 0 : a < b;
  });
  for (const std::string& name : names) {
    // The full path is left on the operand stack for the procedure to take.
    if (int rc = fePushString(folder + "\\" + name)) return rc;
    if (int rc = feExecObj(f.procedure)) {
      feExecute("handleerror");
      return rc;
    }
  }
  return 0;
}

// The checks both walks make; 0 or FE_LENGTHCHECK.
int checkRequest(FeText folder, FeText type, FeText creator, FeText pattern) {
  // A type or creator code is either left empty or exactly four bytes long.
  auto code = [](FeText t) { return t.length == 0 || t.length == 4; };
  if (!code(type) || !code(creator) || pattern.length > 9 || folder.length > kUiFilePathMax) return FE_LENGTHCHECK;
  return 0;
}

}  // namespace

// A procedure's failure was handled by "handleerror" where it happened, so
// the walk's own result is not raised again.
int uiOpFilterFiles(FeText folder, FeText type, FeText creator, FeText pattern, int32_t recurse,
                    const FeObj* procedure) {
  if (int rc = checkRequest(folder, type, creator, pattern)) return rc;
  // An empty pattern selects nothing, not everything.
  if (pattern.length == 0) return 0;
  walkFolder({recurse != 0, procedure, textOf(pattern)}, textOf(folder));
  return 0;
}

// Uses only the last name of the given folder and walks "Layouts\" plus that name under the user's
// home, then under the home for all users. A file present in both places can thus reach the
// procedure twice.
int uiOpFilterFiles2(FeText folder, FeText type, FeText creator, FeText pattern, int32_t recurse,
                     const FeObj* procedure) {
  if (int rc = checkRequest(folder, type, creator, pattern)) return rc;
  if (pattern.length == 0) return 0;
  std::string given = textOf(folder);
  std::vector<char> name(given.size() + 1), parent(given.size() + 1);
  extract_name(given.c_str(), name.data(), parent.data());
  std::string sub = std::string("Layouts\\") + name.data();
  const FileFilter f{recurse != 0, procedure, textOf(pattern)};
  for (auto home : {userHomePath, aAllUserHomePath}) {
    char* path = nullptr;
    int32_t length = 0;
    if (home(sub.data(), static_cast<int32_t>(sub.size()), &path, &length) == 0 && length <= kUiFilePathMax)
      walkFolder(f, std::string(path, static_cast<size_t>(length)));
    // Released in each round, also when the path was too long to be walked.
    uFree(&path);
  }
  return 0;
}

// Keeps the first path for each file name, whatever its folder: of "a\x", "b\x" and "b\y" the
// first and third remain, in their old order. Names are compared byte for byte, so a difference in
// case makes them distinct.
int uiOpRemoveRepeat(const FeObj* paths, FeObj* kept) {
  if (!feIs(paths, FeType::Array)) return FE_TYPECHECK;
  std::vector<const FeObj*> keep;
  std::vector<std::string> seen;
  for (int32_t k = 0; k < paths->len; ++k) {
    const FeObj* e = &feArrElems(paths->arr)[paths->start + k];
    const char* text;
    int32_t length;
    if (int rc = feValText(e, &text, &length)) return rc;
    std::string path(text, static_cast<size_t>(length));
    std::vector<char> name(path.size() + 1), folder(path.size() + 1);
    extract_name(path.c_str(), name.data(), folder.data());
    if (std::find(seen.begin(), seen.end(), name.data()) != seen.end()) continue;
    seen.emplace_back(name.data());
    keep.push_back(e);
  }
  // The kept elements are duplicated so that the new array does not share ownership with the old
  // one. The array takes the copies over on success; only after a failure are they freed here.
  std::vector<FeObj> copies(keep.size());
  for (size_t k = 0; k < keep.size(); ++k) feDup(keep[k], &copies[k]);
  if (int rc = feMakeArray(kept, copies.data(), static_cast<int32_t>(copies.size()))) {
    for (FeObj& v : copies) feFree(&v);
    return rc;
  }
  return 0;
}

namespace {
int opCopyFile(FeText source, FeText target, int32_t* error) {
  *error = uiCopyFile(textOf(source).c_str(), textOf(target).c_str());
  return 0;
}
}  // namespace

void copyFileInit() { feInstallOpDS<opCopyFile>("aCopyFile", "!SS#I"); }
