// The IGES writer's entry, method table, files and sections. Every line is
// built as 80 columns and written with CR LF explicitly; the Parameter Data
// and Terminate lines go to a temporary file appended at the end.
#include "plugins/IgesExport/igesout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "plugins/IgesExport/igesentity.h"
#include "plugins/IgesExport/igeshost.h"

// Points at a local variable of igesWriteCallback, so it holds only while that call runs.
// igesStatus and igesReal check it for null, but whatever goes through st() must run inside the
// call.
IgesOut* igesOut = nullptr;

namespace {

constexpr size_t kBufferBytes = 512;
constexpr size_t kLineBytes = 82;  // 80 columns, CR, LF
constexpr size_t kCopyBytes = 512;
constexpr double kMetricLow = 0.039;
constexpr double kMetricHigh = 0.04;
constexpr uint16_t kColourThreshold16 = 41942;  // 41942.4: above it is 41943 up

// The index is the method number that igesFindClass returns, so the order must not change. Slot 0
// is a filler, because numbering starts at 1.
constexpr const char* kMethodClasses[kIgesMethodCount + 1] = {
    nullptr,    "line",    "rect",   "arc",   "arc3pt", "arcctr",   "arctan",  "textEd", "ldimen",
    "diadimen", "raddimen", "adimen", "clump", "point",  "hatch",    "spline",  "ellipse", "label",
    "gdt",      "wall",    "instanc2", "balloon", "fill", "nurbsurf", "volume"};

// Counts down over the block writes of both files together, and 0 switches it off.
int32_t failWriteAt = 0;
bool failParameterFile = false;

IgesOut& st() { return *igesOut; }

// One buffered write of a line to its file; the buffer goes out at 512 bytes.
void bufferedLine(FILE* f, std::string* buffer, std::string_view line) {
  // Nothing is returned to the caller. The fault flag stays set until igesFinishFile turns it into
  // a failed export.
  if (!f) {
    st().fault = true;
    return;
  }
  buffer->append(line);
  // Only whole 512-byte blocks go out and the rest waits. Seven lines make 574 bytes, for example,
  // so 512 are written and 62 stay for the next block.
  while (buffer->size() >= kBufferBytes) {
    bool ok = std::fwrite(buffer->data(), 1, kBufferBytes, f) == kBufferBytes;
    if (failWriteAt > 0 && --failWriteAt == 0) ok = false;
    if (!ok) st().fault = true;
    buffer->erase(0, kBufferBytes);
  }
}

// Writes the last partial block. The buffer is cleared even when the write fails, and an empty
// buffer does not count as a write for failWriteAt.
bool flushBuffer(FILE* f, std::string* buffer) {
  if (!f) return false;
  bool ok = buffer->empty() || std::fwrite(buffer->data(), 1, buffer->size(), f) == buffer->size();
  if (!buffer->empty() && failWriteAt > 0 && --failWriteAt == 0) ok = false;
  buffer->clear();
  return ok && std::fflush(f) == 0;
}

// 72 columns of text (padded or cut), the section letter and number.
std::string line80(std::string_view text, char section, int32_t seq) {
  std::string line(text.substr(0, 72));
  line.resize(72, ' ');
  char tail[16];
  // The letter lands in column 73 and the number right-aligned in 74 to 80, which holds as long as
  // the number has at most seven digits.
  std::snprintf(tail, sizeof tail, "%c%7d\r\n", section, seq);
  line += tail;
  return line;
}

void outLine(std::string_view line) { bufferedLine(st().out, &st().outBuf, line); }
void parLine(std::string_view line) { bufferedLine(st().par, &st().parBuf, line); }

std::string format(const char* fmt, ...) KX_PRINTF(1, 2);
std::string format(const char* fmt, ...) {
  char buffer[128];
  va_list args;
  va_start(args, fmt);
  // The result is the length the whole text needs, not what was stored, so a format must stay
  // under 128 bytes. The longest ones here are meant to fill 72 columns.
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// A new parameter file of a unique name in the per-user folder, created
// exclusively so that two exports at once never share one.
FILE* createParameterFile(std::string* path) {
  if (failParameterFile) {
    errno = EACCES;
    return nullptr;
  }
  char folder[1024] = {};
  if (uiTmpPath("IGES0001-XXXXXX.TMP", folder) != 0) return nullptr;
  // mkstemps writes the unique name over the six X's, so it needs a writable copy with its NUL.
  // The 4 is the length of the ".TMP" suffix after them.
  std::vector<char> name(folder, folder + std::strlen(folder) + 1);
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) return nullptr;
  *path = name.data();
  FILE* f = fdopen(fd, "w+b");
  // Without a stream nothing owns the descriptor, so it is closed by hand and the new file is
  // deleted.
  if (!f) {
    close(fd);
    int32_t err = 0;
    uiDeleteFile(path->data(), static_cast<int32_t>(path->size()), &err);
    path->clear();
  }
  return f;
}

// Clearing the path makes a second call do nothing, which lets igesFinishFile and the session's
// destructor both call it.
void removeFile(std::string* path) {
  if (path->empty()) return;
  int32_t err = 0;
  uiDeleteFile(path->data(), static_cast<int32_t>(path->size()), &err);
  path->clear();
}

// 0, or kIgesCannotOpenFile with nothing left behind.
int32_t igesOpenFile(const std::string& path) {
  IgesOut& s = st();
  // At most 511 bytes wait when a line of 82 is added, so this capacity is enough and the buffers
  // need not grow during the export.
  s.outBuf.reserve(kBufferBytes + kLineBytes);
  s.parBuf.reserve(kBufferBytes + kLineBytes);
  // Made before the output file, so a failure here leaves the output path untouched. On later
  // failures the session in igesWriteCallback closes and removes it.
  s.par = createParameterFile(&s.parPath);
  if (!s.par) {
    print("[igesOpenFile] Cannot create temp file; errno: %x\n", static_cast<unsigned>(errno));
    return kIgesCannotOpenFile;
  }
  int32_t err = 0;
  uiCreateFile(path.data(), static_cast<int32_t>(path.size()), "TEXT", 4, "PELM", 4, &err);
  if (err == 0) s.out = mi_fopen(path.data(), static_cast<int32_t>(path.size()), "wb");
  if (!s.out) {
    // Created by us and not opened: nothing of it may stay.
    if (err == 0) {
      std::string made = path;
      removeFile(&made);
    }
    return kIgesCannotOpenFile;
  }
  // From here the session's destructor deletes the output file, unless igesWriteCallback clears
  // this path after a successful finish.
  s.outPath = path;
  return 0;
}

// Appends the parameter file to the output; false on any fault.
bool igesFinishFile() {
  IgesOut& s = st();
  // The output buffer must be flushed before the copy, or the parameter lines would land ahead of
  // the last Directory Entry lines. The fault flag is tested last so that it covers every earlier
  // block write.
  bool ok = flushBuffer(s.out, &s.outBuf) && flushBuffer(s.par, &s.parBuf) && !s.fault;
  // Rewinds for the copy. C also requires a reposition or flush between writing and reading the
  // same stream.
  if (ok) ok = std::fseek(s.par, 0, SEEK_SET) == 0;
  char bytes[kCopyBytes];
  while (ok) {
    const size_t n = std::fread(bytes, 1, sizeof bytes, s.par);
    // A count of 0 means either the end of the file or a read error, and ferror tells which.
    if (n == 0) {
      ok = !std::ferror(s.par);
      break;
    }
    ok = std::fwrite(bytes, 1, n, s.out) == n;
  }
  // Both files are closed even after a failure, and a failed close counts, since the last bytes
  // may only be written there. The nulled handles keep the session from closing them again.
  if (std::fclose(s.par) != 0) ok = false;
  s.par = nullptr;
  removeFile(&s.parPath);
  if (std::fclose(s.out) != 0) ok = false;
  s.out = nullptr;
  return ok;
}

void igesWriteGlobal(std::string_view path) {
  IgesOut& s = st();
  const std::string p(path);
  // A Hollerith string is its length, an H and the text: the path "a.igs" gives "5Ha.igs,".
  const std::string hollerith = std::to_string(path.size()) + "H" + p + ",";
  double inches = 0;
  aCnvtInternal(1.0, &inches);
  // One internal unit is taken as a millimetre when it converts to about 0.03937 inch. Anything
  // outside the two limits is written as inches.
  const bool metric = inches > kMetricLow && inches < kMetricHigh;
  int32_t now = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
  uiSecs(&now);
  uiSecsToDate(now, &year, &month, &day, &hour, &minute, &second, &weekday);
  // Each field is padded to two columns with a blank, which the loop below turns into a zero:
  // month 3 becomes " 3" and then "03". The result has the 13 characters that the "13H" further
  // down announces.
  std::string date = format("%2ld%2ld%2ld.%2ld%2ld%2ld", static_cast<long>(year % 100), static_cast<long>(month),
                            static_cast<long>(day), static_cast<long>(hour), static_cast<long>(minute),
                            static_cast<long>(second));
  for (char& c : date)
    if (c == ' ') c = '0';
  // Readers require the resolution (it has no default): the smallest step
  // the written decimals tell apart. The largest coordinate may stay empty.
  const std::string resolution = format("%.1E,", std::pow(10.0, -s.precision));
  // The position in this list gives a parameter its meaning, so an unused one still needs its bare
  // comma. The first entry declares the comma and the semicolon as delimiters, and the last one
  // ends the section with the semicolon.
  const std::string params[] = {"1H,,1H;,",
                                "10HTarvinIGES,",
                                hollerith,
                                "17HPelmor Tarvin v99,",
                                "8HIGES 4.0,",
                                "16,",
                                "8,",
                                "24,",
                                "8,",
                                "24,",
                                hollerith,
                                "1.0,",
                                metric ? "2," : "1,",
                                metric ? "2HMM," : "4HINCH,",
                                "8,",
                                metric ? "1.5," : "0.05,",
                                "13H" + date.substr(0, 13) + ",",
                                resolution,
                                ",",
                                "7HUnknown,",
                                "19HPelmor Incorporated,",
                                "6,",
                                "0;"};
  s.globalLine.clear();
  for (const std::string& param : params) igesGlobalParam(param);
  if (!s.globalLine.empty()) outLine(line80(s.globalLine, 'G', s.globSeq++));
}

// A record's pieces: each ends just after a delimiter, a Hollerith string
// stays whole, a parameter over 64 columns is cut into 64-column pieces.
std::vector<std::string> splitRecord(std::string_view record) {
  std::vector<std::string> pieces;
  std::string current;
  auto add = [&](std::string token) {
    // Pieces are filled greedily: a token joins the current piece if the sum stays within 64
    // columns, otherwise the piece is closed first.
    if (current.size() + token.size() <= 64) {
      current += token;
      return;
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    current.clear();
    // A token of 150 columns gives two pieces of 64, and the remaining 22 start a piece that later
    // tokens may still join.
    while (token.size() > 64) {
      pieces.push_back(token.substr(0, 64));
      token.erase(0, 64);
    }
    current = std::move(token);
  };
  size_t i = 0;
  while (i < record.size()) {
    std::string token;
    if (record[i] == kIgesHollerith) {
      ++i;
      size_t h = i;
      while (h < record.size() && record[h] >= '0' && record[h] <= '9') ++h;
      // Only the marker is dropped here. The text after it is then read as an ordinary parameter.
      if (h == i || h >= record.size() || record[h] != 'H') {
        uError(0, "wIncompatible H String", nullptr);
        continue;
      }
      // The count, not a delimiter, ends the string, so commas and semicolons inside it do no
      // harm: "5Ha,b;c" is taken as seven characters in one go.
      size_t n = std::strtoul(std::string(record.substr(i, h - i)).c_str(), nullptr, 10);
      if (h + 1 + n > record.size()) {
        uError(0, "wString too long", nullptr);
        n = record.size() - h - 1;
      }
      token.assign(record.substr(i, h + 1 + n - i));
      i = h + 1 + n;
    }
    // Reads an ordinary parameter up to its delimiter. After a Hollerith string it picks up the
    // comma that follows, so the two stay in one token.
    while (i < record.size() && record[i] != kIgesHollerith) {
      const char c = record[i++];
      token += c;
      if (c == ',' || c == ';') break;
    }
    add(std::move(token));
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace

// --- Entry ---------------------------------------------------------------------------

extern "C" int32_t igesOutInit(void) {
  xlateLoad(",IGES 4.0,*.igs,TEXT", igesWriteCallback, 0);
  return 0;
}

void igesOutFailWriteAt(int32_t n) { failWriteAt = n; }
void igesOutFailParameterFile(bool on) { failParameterFile = on; }

int32_t igesWriteCallback(const char* path, int32_t length, uint32_t option, void* io) {
  IgesOut state;
  igesOut = &state;
  // However the call ends (the program may abandon it through our frames),
  // what it opened is closed and what it made is removed.
  struct Session {
    // The session is declared after the state and so is destroyed before it, while the reference
    // still holds. The two flags make the destructor undo only what was begun.
    IgesOut& s;
    bool spinning = false;
    bool keeping = false;
    ~Session() {
      if (keeping) ctmKeep(-1);
      if (s.par) std::fclose(s.par);
      if (s.out) std::fclose(s.out);
      // After a successful export both paths are already empty and nothing is deleted.
      removeFile(&s.parPath);
      removeFile(&s.outPath);
      if (spinning) dpHideSpin();
      igesOut = nullptr;
    }
  } session{state};

  igesMakeMethodTable();
  const std::string cpath(path, static_cast<size_t>(length > 0 ? length : 0));
  if (igesOpenFile(cpath) != 0) return kIgesCannotOpenFile;
  dpShowSpin();
  session.spinning = true;
  // The option word is the number of decimals, kept to what a double holds.
  state.precision = static_cast<int32_t>(option > 15 ? 15 : option);
  // Needs the precision set above, because the Global section states the resolution derived from
  // it.
  igesWriteStart(cpath);
  ctmKeep(1);
  session.keeping = true;
  std::vector<GObj*> objects;
  igesGroupMembers(static_cast<const Group*>(io), &objects);
  for (GObj* obj : objects) {
    igesWriteEntity(obj);
    dpSpin(1);
  }
  // Cleared before the call, so that leaving through ctmKeep cannot make the destructor release a
  // second time.
  session.keeping = false;
  ctmKeep(-1);
  // Must follow the last entity, since it records the final counters, and precede igesFinishFile,
  // which flushes the buffer it writes to.
  igesWriteTerminate();
  const bool ok = igesFinishFile();
  if (!ok) return kIgesCannotOpenFile;
  state.outPath.clear();  // finished: kept
  print("<< DONE >>\n");
  return 0;
}

// --- Method table --------------------------------------------------------------------

void igesMakeMethodTable() {
  print("[igesOut] Initialize method table\n");
  for (int32_t i = 1; i <= kIgesMethodCount; ++i) st().classes[i] = objFindClass(kMethodClasses[i]);
}

int32_t igesFindClass(GObj* obj) {
  char name[32] = {};
  objClassName(obj, name, sizeof name);
  const uint16_t cls = objFindClass(name);
  // An unknown class has the number 0, as would a table slot whose class was not found. Returning
  // here keeps the two from matching.
  if (cls == 0) return kIgesNoClass;
  for (int32_t i = 1; i <= kIgesMethodCount; ++i)
    if (st().classes[i] == cls) return i;
  return kIgesNoClass;
}

// --- Sections ------------------------------------------------------------------------

void igesWriteStart(std::string_view path) {
  IgesOut& s = st();
  // Each counter holds the next number to use, not the last one used.
  s.deSeq = s.globSeq = s.parSeq = 1;
  outLine(line80("IGES Start section created by Pelmor Tarvin v99", 'S', 1));
  igesWriteGlobal(path);
}

void igesGlobalParam(std::string_view param) {
  IgesOut& s = st();
  // Parameters may run across lines. With 70 columns waiting, a parameter of 5 puts 2 on this line
  // and 3 on the next. The waiting line stays under 72 columns, so each pass takes at least one
  // character.
  while (s.globalLine.size() + param.size() >= 72) {
    const size_t take = 72 - s.globalLine.size();
    s.globalLine.append(param.substr(0, take));
    param.remove_prefix(take);
    outLine(line80(s.globalLine, 'G', s.globSeq++));
    s.globalLine.clear();
    if (param.empty()) return;
  }
  s.globalLine.append(param);
}

void igesWriteTerminate() {
  IgesOut& s = st();
  // The counters are one ahead, hence the subtractions: with deSeq at 7, six Directory Entry lines
  // were written. The line goes to the parameter file so that it ends up after the P lines.
  parLine(line80(format("S%7dG%7dD%7dP%7d", 1, s.globSeq - 1, s.deSeq - 1, s.parSeq - 1), 'T', 1));
}

int32_t igesWriteParams(std::string_view record, int32_t de) {
  IgesOut& s = st();
  const int32_t first = s.parSeq;
  for (const std::string& piece : splitRecord(record)) {
    // The data fill columns 1 to 64, and columns 65 to 72 point back to the entity's Directory
    // Entry. An empty record writes no line and returns 0.
    std::string text = piece;
    text.resize(64, ' ');
    text += format("%8d", de);
    parLine(line80(text, 'P', s.parSeq++));
  }
  dpSpin(1);
  return s.parSeq - first;
}

void igesWriteDE1(int32_t type, int32_t param, int32_t structure, int32_t font, int32_t level, int32_t view,
                  int32_t xform, int32_t label, const char* status, int32_t seq) {
  outLine(line80(format("%8d%8d%8d%8d%8d%8d%8d%8d%8s", type, param, structure, font, level, view, xform, label, status),
                 'D', seq));
}

void igesWriteDE2(int32_t type, int32_t weight, int32_t colour, int32_t lines, int32_t form, int32_t r1, int32_t r2,
                  int32_t subscript, int32_t seq) {
  // The eight blanks in the format leave the entity label field empty and keep the subscript in
  // its own columns.
  outLine(line80(format("%8d%8d%8d%8d%8d%8d%8d        %8d", type, weight, colour, lines, form, r1, r2, subscript),
                 'D', seq));
}

int32_t igesEntity(const IgesDE& de, std::string record) {
  IgesOut& s = st();
  if (!record.empty() && record.back() == ',') record.back() = ';';
  // Both numbers are taken before igesWriteParams moves parSeq on. The pointer is the number of
  // the entity's first Directory Entry line: with deSeq at 7 it is 7, and the next entity gets 9.
  const int32_t pointer = s.deSeq;
  const int32_t param = s.parSeq;
  const int32_t lines = igesWriteParams(record, pointer);
  igesWriteDE1(de.type, param, 1, de.font, 0, 0, de.xform, 0, de.status ? de.status : igesStatus(), s.deSeq++);
  igesWriteDE2(de.type, de.weight, de.colour, lines, de.form, 0, 0, 0, s.deSeq++);
  s.lastDE = pointer;
  return pointer;
}

// --- Attributes ----------------------------------------------------------------------

const char* igesStatus() {
  // Parameter space is tested first, so it wins when both modes are on.
  if (igesOut && igesOut->paramSpace) return "00010500";
  if (igesOut && igesOut->annotation) return "00010000";
  return "00000000";
}

int32_t igesColorNumber(int32_t colour) {
  static constexpr int32_t kBasic[8] = {1, 2, 5, 3, 7, 4, 6, 1};
  if (colour >= 0 && colour < 8) return kBasic[colour];
  uint16_t rgb[3] = {0, 0, 0};
  aGetIDColorInCurCTab(colour, rgb);
  const bool r = rgb[0] > kColourThreshold16, g = rgb[1] > kColourThreshold16, b = rgb[2] > kColourThreshold16;
  // Black, blue, green, cyan, red, magenta, yellow, white.
  static constexpr int32_t kByBits[8] = {1, 4, 3, 7, 2, 6, 5, 8};
  // Each channel counts as on or off. A colour of 50000, 50000, 0 gives the index 4 + 2 = 6 and so
  // 5, yellow.
  return kByBits[(r ? 4 : 0) | (g ? 2 : 0) | (b ? 1 : 0)];
}

const char* igesFontName(GObj* obj) {
  static constexpr const char* kNames[13] = {"CONTINUOUS", "DOT",     "CONTINUOUS", "CONTINUOUS", "CENTER",
                                             "DASHED",     "HIDDEN",  "PHANTOM",    "DASHDOT",    "BORDER",
                                             "DIVIDE",     "CUTTING", "STITCH"};
  int32_t n = 0;
  if (objGetAttr(obj, "linefontno", 'I', &n, nullptr) != 0 || n < 0 || n > 12) n = 0;
  return kNames[n];
}

// Two letters are enough to tell the names of igesFontName apart where it matters: DASHED and
// DASHDOT both give 2, DOT gives 5, and DIVIDE falls back to solid, 1.
int32_t igesFontNumber(const char* name) {
  if (!name || !*name) return 1;
  const char second = name[1];
  switch (name[0]) {
    case 'C': return second == 'E' ? 4 : 1;
    case 'D': return second == 'A' ? 2 : second == 'O' ? 5 : 1;
    case 'H':
    case 'S': return 2;
    case 'P': return second == 'H' ? 3 : 1;
    default: return 1;
  }
}

int32_t igesWeight(GObj* obj) {
  int32_t w = 0;
  if (objGetAttr(obj, "weight", 'I', &w, nullptr) != 0) w = 0;
  // Keeps the weight within 0 to 7 by its low three bits, so 9 becomes 1.
  return w & 7;
}

int32_t igesColourOf(GObj* obj) {
  int32_t c = 0;
  if (objGetAttr(obj, "colorno", 'I', &c, nullptr) != 0) c = 0;
  return igesColorNumber(c);
}

int32_t igesArrowForm(int32_t kind) {
  static constexpr int32_t kForms[8] = {1, 3, 2, 4, 9, 9, 6, 5};
  return kind >= 0 && kind < 8 ? kForms[kind] : 3;
}

std::string igesReal(double v) {
  // The largest double has 309 digits before the point. With a sign, the point and 15 decimals
  // that makes 326 characters, which fit.
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", igesOut ? igesOut->precision : 6, v);
  return std::string(buffer, n > 0 ? static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)) : 0);
}

std::string igesInt(int32_t v) { return std::to_string(v); }

IgesDE igesDEWith(int32_t type, int32_t font, int32_t weight, int32_t colour, const char* status) {
  IgesDE de;
  de.type = type;
  de.font = font;
  de.weight = weight;
  de.colour = colour;
  de.status = status;
  return de;
}

// The status stays null, so igesEntity takes it from the mode in force when the entity is written.
IgesDE igesDEOf(GObj* obj, int32_t type) {
  IgesDE de;
  de.type = type;
  de.font = igesFontNumber(igesFontName(obj));
  de.weight = igesWeight(obj);
  de.colour = igesColourOf(obj);
  return de;
}
