/*
 * Builds a PDF file front to back through one global writer state. Operators of the current page
 * go to a scratch file, which is deflated into a stream object of the output when the page ends;
 * fonts, encodings, layers, catalog, page objects and cross references follow at the finish, once
 * their counts are final. Callers open the file first, then set the encoding and embed
 * attachments, then draw pages, then finish or abandon. A failure leaves a flag set that keeps the
 * finish from putting the file in place. Opening, finishing and abandoning share one reset, which
 * wipes the state.
 */
#include "exchange/pdfwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/sysbase.h"
#include "text/pdfwidth.h"

namespace {

// Size of one deflate read and of one deflate output piece. A sink gathers four of these, 65536
// bytes, before it writes.
constexpr size_t kBlock = 16384;

// A file written through our own buffer; `written` counts every byte handed
// to it, so it is the position in the file.
struct Sink {
  // With -1 there is no file: put and close return at once and nothing is counted.
  int fd = -1;
  bool failed = false;
  int64_t written = 0;
  std::vector<char> buffer;

  // A write may take fewer bytes than offered, so the loop goes on from where it stopped, and an
  // interrupted call is simply repeated. On a failure the rest of the buffer is dropped; there is
  // no return value, so callers must look at the failed flag.
  void flush() {
    size_t at = 0;
    while (at < buffer.size() && !failed) {
      ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed = true;
      else at += static_cast<size_t>(n);
    }
    buffer.clear();
  }
  void put(std::string_view s) {
    if (fd < 0) return;
    buffer.insert(buffer.end(), s.begin(), s.end());
    written += static_cast<int64_t>(s.size());
    // An error can surface long after the put that supplied the bytes, so the failed flag is
    // conclusive only after a flush or close.
    if (buffer.size() >= 4 * kBlock) flush();
  }
  // The descriptor is given up even when closing fails, so a second close does nothing. The failed
  // flag survives the close, and pdfFinish reads it there before renaming.
  void close() {
    if (fd < 0) return;
    flush();
    if (::close(fd) != 0) failed = true;
    fd = -1;
  }
};

struct Layer {
  std::string name;
  bool visible;
  // Forms the name MC plus number, which ties marked content to the layer's group through the
  // page's properties.
  int32_t number;
};

struct Page {
  double width, height;
};

// State of the one file being written. The sinks hold bare descriptors and have no destructor, so
// both must be closed before this is overwritten, as reset does.
struct Writer {
  bool open = false;
  // Once set it stays until the next reset: content operators are then ignored and pdfFinish
  // returns -1.
  bool failed = false;
  bool inPage = false;
  bool warnedNonFinite = false;
  std::string target, sibling, scratch;
  Sink out, content;
  std::vector<int64_t> offsets;  // by object number; -1 none
  std::vector<Page> pages;
  int32_t embedded = 0;
  std::vector<Layer> layers;  // oldest first; written newest first
  int32_t fontCount = 0;
  // Resource numbers start at 1, so entry 0 stays unused and the vector needs one entry more than
  // there are variants.
  std::vector<bool> used;  // by font resource number
  int32_t resource = 1;
  double size = 20.0;
  int32_t encoding = 0;
};

Writer w;
int32_t numberedTables = 0;  // tables numbered so far; outlives every file

// Object numbers, all from the four counts.
struct Layout {
  // Embedded files take four numbers each, pages two (content and its length), font variants two,
  // layers one. With E=1, P=2, F=4, L=3 the base is 9, the encodings are 17 and 18, the groups 19
  // to 21, the creator 22, the catalog 23, outlines 24, page tree 25 and the pages 26 and 27.
  int32_t E, P, F, L;
  int32_t base() const { return 4 * E + 2 * P + 1; }
  int32_t descriptor(int32_t v) const { return base() + 2 * v; }
  int32_t font(int32_t v) const { return base() + 2 * v + 1; }
  int32_t cyrillic() const { return base() + 2 * F; }
  int32_t western() const { return base() + 2 * F + 1; }
  int32_t group(int32_t i) const { return base() + 2 * F + 2 + i; }
  int32_t creator() const { return base() + 2 * F + 2 + L; }
  int32_t catalog() const { return creator() + 1; }
  int32_t page(int32_t p) const { return catalog() + 3 + p; }
};

// Valid only once the four counts are final; adding a table, layer or page afterwards would shift
// the numbers. pdfFinish takes it after the last numbering of the fonts.
Layout layout() {
  return {w.embedded, static_cast<int32_t>(w.pages.size()), w.fontCount, static_cast<int32_t>(w.layers.size())};
}

// ---- text of numbers, independent of the process locale ----

struct Num {
  char text[400];
  size_t size;
  std::string_view view() const { return {text, size}; }
};

// The largest double has 309 integer digits; with sign, point and six decimals that is 317
// characters, so a finite value fits the 400. Exponent notation is avoided because PDF numbers do
// not allow it.
Num fixed(double v, int precision) {
  Num n;
  auto r = std::to_chars(n.text, n.text + sizeof n.text, v, std::chars_format::fixed, precision);
  n.size = static_cast<size_t>(r.ptr - n.text);
  return n;
}

Num integer(int64_t v) {
  Num n;
  auto r = std::to_chars(n.text, n.text + sizeof n.text, v);
  n.size = static_cast<size_t>(r.ptr - n.text);
  return n;
}

// A content operator with a number that is not finite is dropped; said once
// per file.
bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) {
      // The flag belongs to the writer state, so reset allows the message again for the next file.
      if (!w.warnedNonFinite) print("PDF: a drawing operation with a number that is not finite was left out\n");
      w.warnedNonFinite = true;
      return false;
    }
  return true;
}

// Numbers each followed by a space, the last by the operator.
void numbers(Sink& s, std::initializer_list<double> values, std::string_view op) {
  // An empty operator leaves just the numbers, each with its space; pdfDash fills its array that
  // way.
  for (double v : values) {
    s.put(fixed(v, 6).view());
    s.put(" ");
  }
  s.put(op);
}

void putInt(Sink& s, int64_t v) { s.put(integer(v).view()); }

// "(", ")" and "\" escaped; a bare CR would be read back as a line end.
std::string literal(std::string_view text) {
  std::string r = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') r += '\\';
    if (c == '\r') {
      r += "\\r";
      continue;
    }
    r += c;
  }
  r += ')';
  return r;
}

// A name's bytes other than regular characters as #xx.
std::string name(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r = "/";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The range test comes first, so strchr is not asked for a zero byte, which it would find at
    // the end of its list. Byte E9 hex, for example, is outside the range and becomes #E9.
    const bool regular = c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c);
    if (regular) {
      r += ch;
    } else {
      r += '#';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

// The offset must be taken before the object's first byte goes out, since the cross references
// point there. Numbers skipped by the resize keep -1 and are listed as free.
void beginObject(int32_t number) {
  if (static_cast<size_t>(number) >= w.offsets.size()) w.offsets.resize(static_cast<size_t>(number) + 1, -1);
  w.offsets[static_cast<size_t>(number)] = w.out.written;
  putInt(w.out, number);
  w.out.put(" 0 obj\n");
}

// The length object that follows a stream.
void lengthObject(int32_t number, int64_t length) {
  beginObject(number);
  putInt(w.out, length);
  w.out.put("\nendobj\n");
}

// Deflates the file behind `fd`, from its start, into the output in 16 KB
// blocks; the compressed length, or -1. `read` gets the bytes read.
int64_t deflateCopy(int fd, int64_t* read = nullptr) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  static thread_local std::vector<unsigned char> in(kBlock), buf(kBlock);
  const int64_t start = w.out.written;
  int64_t total = 0;
  // Writing the content left the file position at its end, so it goes back to the start before
  // reading.
  bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    ssize_t n = ::read(fd, in.data(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    total += n;
    // End of file is what switches to the finishing call, so an empty input also yields a
    // complete, if tiny, stream.
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // A full output buffer means deflate may hold more, so it is called again until it leaves
    // room. Only then is all input consumed and the next read allowed to overwrite it.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(kBlock);
      int rc = deflate(&z, flush);
      // Other return codes are no failure here: a call that finds nothing left to do, after output
      // that exactly filled the buffer, reports a buffer error and the loop ends normally.
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      w.out.put({reinterpret_cast<const char*>(buf.data()), kBlock - z.avail_out});
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // Set on failure too, as far as the reading got.
  if (read) *read = total;
  if (!ok || w.out.failed) return -1;
  return w.out.written - start;
}

// Closing comes before the unlink, and the cleared name makes a repeated call harmless.
void removeScratch() {
  w.content.close();
  if (!w.scratch.empty()) ::unlink(w.scratch.c_str());
  w.scratch.clear();
}

// The content goes to a scratch file of this export only.
bool openScratch() {
  if (w.content.fd >= 0) {
    w.content.buffer.clear();
    w.content.written = 0;
    return ::ftruncate(w.content.fd, 0) == 0;
  }
  char path[kUiPathMax + 16];
  uiTmpPath("PDFTemp", path);
  std::string pattern = std::string(path) + "-XXXXXX";
  // The pattern is overwritten with the name really created, which is kept for the later unlink.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  w.scratch = pattern;
  w.content = Sink{};
  w.content.fd = fd;
  return true;
}

// Drops whatever is in progress. The unfinished output is deleted only if its name is still set;
// pdfFinish clears the name after a successful rename. Layers, encoding, font choice and usage
// marks are lost as well, so they must be set after pdfOpen.
void reset() {
  removeScratch();
  w.out.close();
  if (!w.sibling.empty()) ::unlink(w.sibling.c_str());
  w = Writer{};
}

// The order must match the resource numbers worked out in pdfSelectFont: plain, bold, bold italic,
// italic.
const char* const kVariant[4] = {"", "-Bold", "-BoldItalic", "-Italic"};

// Writes a descriptor and a font object for each variant marked as used; the numbers of the others
// stay reserved but free. Variant v, counted from 0, is resource v + 1: table 1 with k = 2 gives v
// = 6, named F7 in the content.
void writeFonts(const Layout& lay) {
  const int32_t tables = lay.F / 4;
  for (int32_t t = 0; t < tables; ++t) {
    const PdfWidths* table = pdfWidthsAt(t);
    const bool plotter = table->name == "Plotter";
    std::string base;
    if (plotter) base = "ArialNarrow";
    else
      for (char c : table->name)
        if (c != ' ') base += c;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t v = 4 * t + k;
      if (!w.used[static_cast<size_t>(v + 1)]) continue;
      const std::string font = name(base + kVariant[k]);
      beginObject(lay.descriptor(v));
      w.out.put("<< /Type/FontDescriptor\n/Flags 32\n/FontBBox [0 0 1000 900]\n/ItalicAngle 0\n/FontName");
      w.out.put(font);
      w.out.put("\n>> endobj\n");
      beginObject(lay.font(v));
      w.out.put("<< /Type/Font\n/Subtype /TrueType\n/BaseFont");
      w.out.put(font);
      w.out.put("\n/FirstChar 31\n/LastChar 255\n/FontDescriptor ");
      putInt(w.out, lay.descriptor(v));
      w.out.put(" 0 R\n/Widths [");
      // The 225 widths must agree with the FirstChar 31 and LastChar 255 written above.
      for (int c = 31; c <= 255; ++c) {
        const int32_t stored = table->widths[c];
        // The scaled width is cut, not rounded: a stored 30 gives 535.5 and is written as 535.
        putInt(w.out, plotter ? static_cast<int64_t>(stored * 17.85) : stored);
        w.out.put(" ");
      }
      w.out.put("] \n");
      if (w.encoding == 1 || w.encoding == 2) {
        w.out.put("/Encoding ");
        putInt(w.out, w.encoding == 1 ? lay.cyrillic() : lay.western());
        w.out.put(" 0 R\n");
      } else {
        w.out.put("/Encoding /MacRomanEncoding\n");
      }
      w.out.put(">>\nendobj\n");
    }
  }
}

// Both encodings are written whatever the selector, so their reserved numbers always hold an
// object.
void writeEncodings(const Layout& lay) {
  beginObject(lay.cyrillic());
  w.out.put("<</Type/Encoding\n/Differences[\n168/afii10023\n184/afii10071\n192/afii10017\n");
  for (int32_t g = 10018; g <= 10097; ++g) {
    // A name without a code takes the code after the previous one, so the skips keep the sequence
    // aligned. Starting from 192 for afii10017, 10049 lands on 223, 10065 on 224 and 10097 on 255;
    // 10023 and 10071 already have codes of their own above.
    if (g == 10023 || g == 10071 || (g > 10049 && g < 10065)) continue;
    w.out.put("/afii");
    putInt(w.out, g);
    w.out.put("\n");
  }
  w.out.put("]>>\nendobj\n");
  beginObject(lay.western());
  w.out.put(
      "<</Type/Encoding\n/BaseEncoding/WinAnsiEncoding\n/Differences[196/Adieresis\n228/adieresis\n201/Eacute\n"
      "233/eacute\n214/Odieresis\n246/odieresis\n220/Udieresis\n252/udieresis\n223/germandbls\n"
      "171/guillemotleft\n187/guillemotright\n132/quotedblbase\n147/quotedblleft\n148/quotedblright\n"
      "176/degree\n128/Euro\n177/plusminus\n175/oslash\n]>>\nendobj\n");
}

// References to the groups of the layers passing `keep`, newest first.
template <class Keep>
void groupRefs(const Layout& lay, Keep keep) {
  // Group i stands for the layer at L - 1 - i: of three layers, group 0 is the one added last. The
  // group objects and the page properties use the same reversal, and all three must change
  // together.
  const int32_t n = lay.L;
  for (int32_t i = 0; i < n; ++i) {
    const Layer& l = w.layers[static_cast<size_t>(n - 1 - i)];
    if (!keep(l)) continue;
    putInt(w.out, lay.group(i));
    w.out.put(" 0 R ");
  }
}

// Writes the groups, the creator object, the catalog and, at the two numbers after it, the
// outlines and the page tree. Visible layers go into the ON list and the others into OFF; both
// kinds appear in the order and the full list.
void writeLayersAndCatalog(const Layout& lay) {
  for (int32_t i = 0; i < lay.L; ++i) {
    beginObject(lay.group(i));
    w.out.put("<</Intent [/View/Design] /Name");
    w.out.put(literal(w.layers[static_cast<size_t>(lay.L - 1 - i)].name));
    w.out.put("/Type/OCG >> \nendobj\n");
  }
  beginObject(lay.creator());
  w.out.put("<</CreatorInfo<</Subtype/Artwork>>>> \nendobj\n");

  auto all = [](const Layer&) { return true; };
  beginObject(lay.catalog());
  w.out.put("<< /Type/Catalog\n/Outlines ");
  putInt(w.out, lay.catalog() + 1);
  w.out.put(" 0 R\n/Pages ");
  putInt(w.out, lay.catalog() + 2);
  w.out.put(" 0 R\n/PageLayout/SinglePage\n/OCProperties<< \n/D<</RBGroups[] \n/ON[");
  groupRefs(lay, [](const Layer& l) { return l.visible; });
  w.out.put("] \n/OFF[");
  groupRefs(lay, [](const Layer& l) { return !l.visible; });
  w.out.put("] \n/Order [");
  groupRefs(lay, all);
  w.out.put("] >> \n/OCGs [");
  groupRefs(lay, all);
  w.out.put("] >>\n");
  if (lay.E > 0) {
    w.out.put("/PageMode/UseAttachments\n/Names <</EmbeddedFiles <</Kids[\n");
    for (int32_t e = 0; e < lay.E; ++e) {
      // First of the attachment's four objects, the one pdfEmbedFile wrote with the name entry.
      putInt(w.out, 4 * e + 1);
      w.out.put(" 0 R\n");
    }
    w.out.put("]>>>>\n");
  }
  w.out.put(">>\nendobj\n");

  beginObject(lay.catalog() + 1);
  w.out.put("<< /Type/Outlines\n/Count 0\n>>\nendobj\n");
  beginObject(lay.catalog() + 2);
  w.out.put("<< /Type/Pages\n/Kids [\n");
  for (int32_t p = 0; p < lay.P; ++p) {
    putInt(w.out, lay.page(p));
    w.out.put(" 0 R\n");
  }
  w.out.put("]\n/Count ");
  putInt(w.out, lay.P);
  w.out.put("\n>>\nendobj\n");
}

// Usage is not tracked by page, so every page lists all layers and all fonts used anywhere in the
// file.
void writePages(const Layout& lay) {
  for (int32_t p = 0; p < lay.P; ++p) {
    beginObject(lay.page(p));
    w.out.put("<</Type/Page\n/Parent ");
    putInt(w.out, lay.catalog() + 2);
    w.out.put(" 0 R\n/Resources <<\n/Properties<<");
    for (int32_t i = 0; i < lay.L; ++i) {
      w.out.put("/MC");
      putInt(w.out, w.layers[static_cast<size_t>(lay.L - 1 - i)].number);
      w.out.put(" ");
      putInt(w.out, lay.group(i));
      w.out.put(" 0 R ");
    }
    w.out.put(">> \n/ProcSet [/PDF]\n/Font << ");
    // Only the variants written: a reference to a free object makes readers
    // rebuild the cross references.
    for (int32_t j = 1; j <= lay.F; ++j) {
      if (!w.used[static_cast<size_t>(j)]) continue;
      w.out.put("/F");
      putInt(w.out, j);
      w.out.put(" ");
      putInt(w.out, lay.font(j - 1));
      w.out.put(" 0 R\n");
    }
    w.out.put(">>\n>>\n/MediaBox [0 0 ");
    const Page& pg = w.pages[static_cast<size_t>(p)];
    w.out.put(fixed(pg.width, 6).view());
    w.out.put(" ");
    w.out.put(fixed(pg.height, 6).view());
    w.out.put("]\n/Contents ");
    // Must give the same number that pdfBeginContent used for this page's stream.
    putInt(w.out, 4 * lay.E + 2 * p + 1);
    w.out.put(" 0 R\n>>\nendobj\n");
  }
}

// Needs at least one page, which pdfFinish has checked, because the last page object has the
// highest number.
void writeXref(const Layout& lay) {
  const int64_t xref = w.out.written;
  const int32_t size = lay.page(lay.P - 1) + 1;
  w.out.put("xref\n0 ");
  putInt(w.out, size);
  w.out.put("\n0000000000 65535 f \n");
  for (int32_t n = 1; n < size; ++n) {
    const int64_t at = static_cast<size_t>(n) < w.offsets.size() ? w.offsets[static_cast<size_t>(n)] : -1;
    if (at < 0) {
      // Reserved numbers that were not written, such as those of unused font variants, become free
      // entries.
      w.out.put("0000000000 65535 f \n");
      continue;
    }
    char entry[32];
    // An entry must be exactly 20 bytes, as readers find it by position: ten digits, a space, five
    // digits, a space, the letter, a space and the newline.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(at));
    w.out.put(entry);
  }
  w.out.put("trailer\n<< /Size ");
  putInt(w.out, size);
  w.out.put("\n/Root ");
  putInt(w.out, lay.catalog());
  w.out.put(" 0 R\n>>\nstartxref\n");
  putInt(w.out, xref);
  w.out.put("\n%%EOF");
}

// Gate of the content operators: outside a page or after a failure they write nothing.
bool drawing() { return w.open && w.inPage && !w.failed; }

}  // namespace

// The store counts tables from 0, the writer from 1. A table made since the last numbering still
// gives 0, which tells pdfSelectFont to number again.
int32_t pdfFontNumber(const char* fontName) {
  const PdfWidths* t = pdfWidthsFind(fontName);
  if (!t || t->number >= numberedTables) return 0;
  return t->number + 1;
}

// The usage vector only grows, so marks already made are kept.
void pdfNumberFonts() {
  numberedTables = pdfWidthsCount();
  w.fontCount = 4 * numberedTables;
  if (w.used.size() < static_cast<size_t>(w.fontCount) + 1) w.used.resize(static_cast<size_t>(w.fontCount) + 1, false);
}

// Discards any file still being written, even when the new path turns out to be empty.
int pdfOpen(const char* path) {
  reset();
  if (!path || !*path) return -1;
  w.target = path;
  // Lies in the target's own directory, so the final rename stays within one file system.
  w.sibling = w.target + ".kxpdf-XXXXXX";
  const int fd = ::mkstemp(w.sibling.data());
  if (fd < 0) {
    w.sibling.clear();
    return -1;
  }
  // The mask can be read only by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkstemp creates the file for its owner alone. An existing target passes on its permission
  // bits; a new one gets the usual default, 0644 with a mask of 022.
  struct stat st;
  ::fchmod(fd, ::stat(path, &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
  w.out.fd = fd;
  w.open = true;
  w.out.put("%PDF-1.5\n");
  return 1;
}

// Writes four objects in a row: name entry, file specification, compressed stream and stream
// length.
int pdfEmbedFile(const char* path, const char* fileTitle, const char* fileName, const char* date) {
  // Page streams are numbered after all attachments, so another attachment would shift the numbers
  // already given out.
  if (!w.open || w.failed || !w.pages.empty() || w.inPage) return -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // The second attachment starts at 5, with its specification at 6, its stream at 7 and the length
  // at 8.
  const int32_t n = 4 * w.embedded + 1;
  ++w.embedded;
  beginObject(n);
  w.out.put("<<\n/Limits[(asd.dxt)(asd.txt)]\n/Names[");
  w.out.put(literal(fileTitle ? fileTitle : ""));
  w.out.put(" ");
  putInt(w.out, n + 1);
  w.out.put(" 0 R]>>\nendobj\n");
  beginObject(n + 1);
  // The dictionary must open before its keys, or readers can neither name
  // nor save the attachment.
  w.out.put("<<\n/F");
  w.out.put(literal(fileName ? fileName : ""));
  w.out.put("\n/EF<</F ");
  putInt(w.out, n + 2);
  w.out.put(" 0 R>>\n/Type/Filespec\n>>\nendobj\n");
  beginObject(n + 2);
  w.out.put("<</Length ");
  putInt(w.out, n + 3);
  w.out.put(" 0 R\n/Filter/FlateDecode\n/Params<</Size ");
  putInt(w.out, st.st_size);
  w.out.put("\n/ModDate ");
  w.out.put(literal(std::string("D:") + (date ? date : "")));
  w.out.put(">>\n/Type/EmbeddedFile>>\nstream\n");
  int64_t read = 0;
  const int64_t length = deflateCopy(fd, &read);
  ::close(fd);
  // The size is already in the dictionary, so a file that grew or shrank while being read fails
  // the export. The stream is also left unterminated here, so nothing could follow it.
  if (length < 0 || read != st.st_size) {
    w.failed = true;
    return -2;
  }
  w.out.put("\nendstream\nendobj\n");
  lengthObject(n + 3, length);
  return 0;
}

// Groups are numbered and written only at the finish, so layers may be added at any time while the
// file is open.
void pdfAddLayer(const char* layerName, int32_t number, bool visible) {
  if (!w.open) return;
  w.layers.push_back({layerName ? layerName : "", visible, number});
}

void pdfSetEncoding(int32_t selector) { w.encoding = selector; }

// Opens the page's stream object in the output at once and leaves it open until pdfEndContent;
// nothing else may go to the output in between.
void pdfBeginContent(double width, double height) {
  if (!w.open || w.failed) return;
  // A page left open is completed first. If that fails, the failed flag stays set and the export
  // cannot succeed.
  if (w.inPage) pdfEndContent();
  // A page without a size cannot be written soundly: the export fails.
  if (!finite({width, height})) {
    w.failed = true;
    return;
  }
  if (!openScratch()) {
    w.failed = true;
    return;
  }
  w.pages.push_back({width, height});
  // With one attachment the second page gets 4 + 2 + 1 = 7. Its length goes to object 8, because
  // the compressed size is known only after the stream.
  const int32_t c = 4 * w.embedded + 2 * static_cast<int32_t>(w.pages.size() - 1) + 1;
  beginObject(c);
  w.out.put("<<\n/Length ");
  putInt(w.out, c + 1);
  w.out.put(" 0 R\n/Filter [ /FlateDecode ]\n>>\nstream\n");
  w.inPage = true;
  // Round line joins and round caps for the whole page, unless a later operator changes them.
  w.content.put("1 j\n1 J\n");
}

int pdfEndContent() {
  if (!w.open || !w.inPage) return -1;
  // Cleared before the failure checks, so the page counts as ended whatever the result.
  w.inPage = false;
  if (w.failed) return -1;
  w.content.flush();
  if (w.content.failed) {
    w.failed = true;
    return -1;
  }
  const int32_t c = 4 * w.embedded + 2 * static_cast<int32_t>(w.pages.size() - 1) + 1;
  const int64_t length = deflateCopy(w.content.fd);
  if (length < 0) {
    w.failed = true;
    return -1;
  }
  w.out.put("\nendstream\nendobj\n");
  lengthObject(c + 1, length);
  return 0;
}

// Whatever the outcome, the state is wiped at the end, and the next file needs a new pdfOpen.
int pdfFinish() {
  if (!w.open) return -1;
  if (w.inPage) w.failed = true;
  // Tables made while drawing get numbers after the earlier ones, so the
  // numbers already used by pages stay.
  pdfNumberFonts();
  if (w.pages.empty()) w.failed = true;  // a PDF needs a page
  bool ok = !w.failed;
  if (ok) {
    const Layout lay = layout();
    writeFonts(lay);
    writeEncodings(lay);
    writeLayersAndCatalog(lay);
    writePages(lay);
    writeXref(lay);
    w.out.flush();
    // The data is forced to disk before the rename, so that the target's name does not come to
    // stand for a file whose contents were lost in a crash.
    ok = !w.out.failed && ::fsync(w.out.fd) == 0;
  }
  w.out.close();
  ok = ok && !w.out.failed && ::rename(w.sibling.c_str(), w.target.c_str()) == 0;
  if (ok) w.sibling.clear();
  reset();
  return ok ? 0 : -1;
}

void pdfAbandon() { reset(); }

// Only changes state: the font operator is written by pdfShowText with each string, so a choice
// may precede the page and lasts across pages. The variant is marked as used even if no text
// follows.
void pdfSelectFont(const char* fontName, double size, bool bold, bool italic) {
  const char* n = fontName ? fontName : "";
  if (!pdfWidthsFind(n)) pdfWidthsNew(nullptr, n);
  if (pdfFontNumber(n) == 0) pdfNumberFonts();
  const int32_t number = pdfFontNumber(n);
  // Table number 2 gives 5 plain, 6 bold, 7 bold italic and 8 italic.
  const int32_t k = bold ? (italic ? 4 * number - 1 : 4 * number - 2) : (italic ? 4 * number : 4 * number - 3);
  w.resource = k;
  // A size that is not finite keeps the previous one, at first 20.
  w.size = std::isfinite(size) ? size : w.size;
  if (static_cast<size_t>(k) >= w.used.size()) w.used.resize(static_cast<size_t>(k) + 1, false);
  w.used[static_cast<size_t>(k)] = true;
}

void pdfMoveTo(double x, double y) {
  if (drawing() && finite({x, y})) numbers(w.content, {x, y}, "m\n");
}
void pdfLineTo(double x, double y) {
  if (drawing() && finite({x, y})) numbers(w.content, {x, y}, "l\n");
}
void pdfCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (drawing() && finite({x1, y1, x2, y2, x3, y3})) numbers(w.content, {x1, y1, x2, y2, x3, y3}, "c\n");
}
void pdfStroke() {
  if (drawing()) w.content.put("S\n");
}
void pdfFillStroke() {
  if (drawing()) w.content.put("B\n");
}
void pdfSave() {
  if (drawing()) w.content.put("q\n");
}
void pdfRestore() {
  if (drawing()) w.content.put("Q\n");
}
void pdfClipRect(double x0, double y0, double x1, double y1) {
  // The differences are tested instead of the far corner: they catch a bad corner and also finite
  // ends too far apart for a double. The caller must balance the saved state with pdfRestore,
  // which also ends the clip.
  if (!drawing() || !finite({x0, y0, x1 - x0, y1 - y0})) return;
  w.content.put("q\n");
  numbers(w.content, {x0, y0, x1 - x0, y1 - y0}, "re W n\n");
}
void pdfLineWidth(double width) {
  if (drawing() && finite({width})) numbers(w.content, {width}, "w\n");
}
void pdfSolidLine() {
  if (drawing()) w.content.put("[] 0 d\n");
}
void pdfDash(const double* dashes, int32_t count, double phase) {
  if (!drawing() || !finite({phase})) return;
  // All dashes are checked before the bracket is written, so a bad one cannot leave half an array
  // in the content. A count of 0 gives an empty array, a solid line.
  for (int32_t i = 0; i < count; ++i)
    if (!finite({dashes[i]})) return;
  w.content.put("[");
  for (int32_t i = 0; i < count; ++i) numbers(w.content, {dashes[i]}, "");
  w.content.put("] ");
  numbers(w.content, {phase}, "d\n");
}
// Division by 65536 keeps full intensity just below 1: 65535 is written as 0.999985, and 32768 as
// 0.500000. Stroking and filling are set together, so pdfFillColor must come after this to differ.
void pdfColor(uint16_t red, uint16_t green, uint16_t blue) {
  if (!drawing()) return;
  numbers(w.content, {red / 65536.0, green / 65536.0, blue / 65536.0}, "RG\n");
  numbers(w.content, {red / 65536.0, green / 65536.0, blue / 65536.0}, "rg\n");
}
void pdfFillColor(uint16_t red, uint16_t green, uint16_t blue) {
  if (drawing()) numbers(w.content, {red / 65536.0, green / 65536.0, blue / 65536.0}, "rg\n");
}
// The matrix is combined with the current one rather than replacing it, so it lasts until the
// enclosing saved state is restored.
void pdfTransform(double cosine, double sine, double x, double y) {
  if (drawing() && finite({cosine, sine, x, y})) numbers(w.content, {cosine, sine, -sine, cosine, x, y}, "cm\n");
}
// The number must belong to a layer added before the finish, or the page's properties lack the
// name. Each call needs its pdfLayerEnd on the same page.
void pdfLayerBegin(int32_t number) {
  if (!drawing()) return;
  w.content.put("/OC /MC");
  putInt(w.content, number);
  w.content.put(" BDC \n");
}
void pdfLayerEnd() {
  if (drawing()) w.content.put("EMC\n");
}
// Writes a complete text object, so position and font do not depend on earlier strings. A null
// text or a length of 0 or less shows an empty string.
void pdfShowText(double x, double y, const char* text, int32_t length) {
  if (!drawing() || !finite({x, y})) return;
  // Marks the font here too, because text may be shown without a selection in this file; the first
  // table's plain variant then applies.
  if (static_cast<size_t>(w.resource) >= w.used.size()) w.used.resize(static_cast<size_t>(w.resource) + 1, false);
  w.used[static_cast<size_t>(w.resource)] = true;
  w.content.put("BT\n/F");
  putInt(w.content, w.resource);
  w.content.put(" ");
  numbers(w.content, {w.size}, "Tf\n");
  w.content.put(fixed(x, 3).view());
  w.content.put(" ");
  w.content.put(fixed(y, 3).view());
  w.content.put(" Td\n");
  w.content.put(literal(std::string_view(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0)));
  w.content.put(" Tj\nET\n");
}
