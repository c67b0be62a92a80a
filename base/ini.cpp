/*
 * Reads an INI file into a list of classified lines, answers lookups from that list, and writes
 * the whole list back after a change. parse records where the name and value lie within each line,
 * get and put work from those positions, and rewrite replaces the file on disk. The functions at
 * the end keep one program-wide store and turn "/Section/Key" paths into calls on it. uiIniSetup
 * must run before they can reach any settings, and pointers from uiIniStore die when the store is
 * replaced or closed.
 */
#include "base/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/alloc.h"
#include "base/translate.h"

namespace {

// Values handed to scripts are at most this long.
constexpr size_t kValueMax = 255;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string programFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no NUL and cuts silently, so a completely filled buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return ".";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal can interrupt a write and a write may be partial, so the loop resumes at the first
    // unwritten byte.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// "/Section/Key": the first character is the separator; the key keeps any
// further separators.
bool splitPath(const char* path, std::string& section, std::string& key) {
  if (!path || !path[0]) return false;
  const std::string_view p(path);
  // "/Defaults/Screen" gives "Defaults" and "Screen", and "/A/B/C" gives "A" and "B/C".
  // "/Defaults" has no second separator and is refused.
  const size_t sep = p.find(p[0], 1);
  if (sep == std::string_view::npos) return false;
  section.assign(p.substr(1, sep - 1));
  key.assign(p.substr(sep + 1));
  return !section.empty() && !key.empty();
}

std::unique_ptr<CIniFile> store;
std::string storePath;

}  // namespace

CIniFile::CIniFile(std::string_view name) {
  std::string n(name);
  if (n.find_first_of("/\\") != std::string::npos) {
    for (char& c : n)
      if (c == '\\') c = '/';
    fileName_ = std::move(n);
  } else {
    // A bare name's last extension is replaced: "app" and "app.cfg" both become "app.ini".
    const size_t dot = n.rfind('.');
    fileName_ = programFolder() + "/" + (dot == std::string::npos ? n + ".ini" : n.substr(0, dot + 1) + "ini");
  }

  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName_.c_str(), "rb"));
  if (!f) return;
  // Lines of any length; each keeps its line end so untouched lines are
  // written back byte for byte.
  std::string line;
  char buf[8192];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    for (size_t i = 0; i < got; ++i) {
      line.push_back(buf[i]);
      if (buf[i] == '\n') {
        lines_.push_back(parse(std::move(line)));
        line.clear();
      }
    }
  }
  // The last line may lack a line end; it still has to be kept.
  if (!line.empty()) lines_.push_back(parse(std::move(line)));
}

// Positions are stored as offsets, not pointers, because the text moves with its Line when the
// vector grows or shifts.
CIniFile::Line CIniFile::parse(std::string text) {
  Line l;
  l.text = std::move(text);
  const std::string& t = l.text;
  size_t end = t.size();
  if (end > 0 && t[end - 1] == '\n') {
    --end;
    if (end > 0 && t[end - 1] == '\r') --end;
  }
  // A '[' or '=' counts only before the first '#' or ';', so "#a=b" stays Other. With no such mark
  // the limit is the line's end.
  const size_t comment = std::min(t.find_first_of("#;"), end);
  const size_t open = t.find('[');
  if (open < comment) {
    const size_t close = t.find(']', open + 1);
    if (close < comment) {
      size_t a = open + 1, b = close;
      while (a < b && isBlank(t[a])) ++a;
      while (b > a && isBlank(t[b - 1])) --b;
      l.kind = IniLineKind::Section;
      l.nameStart = a;
      l.nameLen = b - a;
      return l;
    }
  }
  const size_t eq = t.find('=');
  if (eq < comment) {
    size_t a = 0, b = eq;
    while (a < b && isBlank(t[a])) ++a;
    while (b > a && isBlank(t[b - 1])) --b;
    size_t v = eq + 1;
    while (v < end && isBlank(t[v])) ++v;
    l.kind = IniLineKind::Key;
    l.nameStart = a;
    l.nameLen = b - a;
    l.valueStart = v;
    // The value runs to the line end, blanks and any later '#' or ';' included: "Screen = 2" has
    // its name at 0 to 5 and its value at 9.
    l.valueEnd = end;
  }
  return l;
}

bool CIniFile::nameIs(const Line& line, std::string_view name) const {
  return sameName(std::string_view(line.text).substr(line.nameStart, line.nameLen), name);
}

bool CIniFile::get(const char* section, std::string_view key, std::span<char> buffer) const {
  bool open = false, found = false;
  for (const Line& l : lines_) {
    if (l.kind == IniLineKind::Section) {
      // Set afresh at each header, so a section that appears twice is searched in both places.
      open = !section || nameIs(l, section);
    } else if (l.kind == IniLineKind::Key && open && nameIs(l, key)) {
      found = true;
      // An empty buffer turns the call into a test for the key. Without a match the buffer is left
      // as it was.
      if (!buffer.empty()) {
        const size_t n = std::min(l.valueEnd - l.valueStart, buffer.size() - 1);
        std::memcpy(buffer.data(), l.text.data() + l.valueStart, n);
        buffer[n] = '\0';
      }
    }
  }
  return found;
}

bool CIniFile::put(std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyLine = std::string(key) + "=" + std::string(value) + "\n";
  size_t i = 0;
  while (i < lines_.size() && !(lines_[i].kind == IniLineKind::Section && nameIs(lines_[i], section))) ++i;
  if (i == lines_.size()) {
    lines_.push_back(parse("[" + std::string(section) + "]\n"));
    lines_.push_back(parse(keyLine));
    return rewrite();
  }
  // Stops at the next header or the end of the list, so i is also where a missing key is inserted.
  for (++i; i < lines_.size() && lines_[i].kind != IniLineKind::Section; ++i) {
    Line& l = lines_[i];
    if (l.kind == IniLineKind::Key && nameIs(l, key)) {
      // Keep the line's own line end, so a CR LF file stays CR LF.
      const bool crlf = l.text.size() >= 2 && l.text.compare(l.text.size() - 2, 2, "\r\n") == 0;
      // Keeps everything before the value: putting 5 into "Screen = 2" gives "Screen = 5", spacing
      // intact. The line is parsed again because valueEnd may have moved.
      std::string text = l.text.substr(0, l.valueStart);
      text.append(value);
      text.append(crlf ? "\r\n" : "\n");
      l = parse(std::move(text));
      return rewrite();
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), parse(keyLine));
  return rewrite();
}

bool CIniFile::rewrite() {
  // Written to a fresh sibling, then renamed over the file: a failure or a
  // crash part-way leaves the old file whole.
  std::string tmp = folderOf(fileName_) + "/.kxini-XXXXXX";
  // The temporary file shares the target's folder, since rename cannot cross file systems.
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  struct stat st;
  if (::stat(fileName_.c_str(), &st) == 0) {
    // mkstemp creates the file readable by its owner alone, so the old file's mode is carried
    // over.
    fchmod(fd, st.st_mode & 07777);
  } else {
    // The mask can only be read by setting it, hence the two calls. A mask of 022 gives a new file
    // mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  bool ok = true;
  for (Line& l : lines_) {
    // Completes a last line read without a line end, so a line added after it does not run into
    // it. The offsets stay valid, as the newline lies beyond them.
    if (l.text.empty() || l.text.back() != '\n') l.text.push_back('\n');
    if (ok) ok = writeAll(fd, l.text);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file. close can also report a write error, so it counts too.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tmp.c_str(), fileName_.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

void uiIniSetup(const char* path, int32_t length) {
  storePath.assign(path ? path : "", path && length > 0 ? static_cast<size_t>(length) : 0);
  store.reset();
  store = std::make_unique<CIniFile>(storePath);
}

void uiIniClose() { store.reset(); }

CIniFile* uiIniStore() { return store.get(); }

int aGetIniString(const char* path, const char* def, char** out) {
  std::string section, key;
  char value[kValueMax + 1];
  const char* text = def ? def : "";
  if (store && splitPath(path, section, key) && store->get(section.c_str(), key, value)) {
    translate(0, value, &text);
  }
  *out = strMake(text, static_cast<int32_t>(std::strlen(text)), nullptr);
  return 0;
}

int aPutIniString(const char* path, const char* value) {
  std::string section, key;
  if (!store || !splitPath(path, section, key)) return kIniIoError;
  // A null value is stored as an empty one, leaving the key in the file.
  return store->put(section, key, value ? value : "") ? 0 : kIniIoError;
}
