/*
 * Streams a PDF to a stdio file in one forward pass, without seeking. Everything goes through put,
 * which counts the bytes, so beginObject can note where each object starts and pdfFinish can build
 * the cross-reference table from those notes. Call pdfBegin once, pdfAddPage for each page, then
 * pdfFinish. A write error sticks in the Writer and turns later writes into no-ops, which is why
 * the steps in between ignore results and only the end is checked.
 */
#include "platform/src/pdf_writer.h"

#include <zlib.h>

#include <cinttypes>
#include <algorithm>
#include <cstdarg>
#include <string>

namespace platform::pdf {
namespace {

bool put(Writer& w, const void* data, size_t n) {
  if (w.failed) return false;
  if (n && std::fwrite(data, 1, n, w.file) != n) w.failed = true;
  else w.offset += n;
  return !w.failed;
}

bool putf(Writer& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool putf(Writer& w, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // Text that does not fit the buffer fails the document instead of being cut short. Long data
  // such as the image stream therefore goes through put.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
    w.failed = true;
    return false;
  }
  return put(w, buffer, static_cast<size_t>(n));
}

// Reserves the next object number.
uint32_t reserve(Writer& w) {
  w.objects.push_back(0);
  return static_cast<uint32_t>(w.objects.size());
}

bool beginObject(Writer& w, uint32_t number) {
  // The offset has to be taken before the "obj" line is written, because the table must point at
  // its first byte. Object numbers start at 1, the vector at 0.
  w.objects[number - 1] = w.offset;
  return putf(w, "%" PRIu32 " 0 obj\n", number);
}

// Points with two decimals: a pixel count at the page's resolution.
std::string points(int32_t pixels, int32_t dpi) {
  // Integer arithmetic rounds to the nearest hundredth and keeps a locale's decimal comma out.
  // 2480 pixels at 300 dpi give (17856000 + 150) / 300 = 59520, printed as "595.20".
  int64_t hundredths = (static_cast<int64_t>(pixels) * 7200 + dpi / 2) / dpi;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64, hundredths / 100, hundredths % 100);
  return text;
}

// Object 1 is the catalogue and 2 the page tree, written last.
constexpr uint32_t kCatalog = 1, kPages = 2;

}  // namespace

bool pdfDeflateRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int level,
                   std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // Rows go to zlib in batches of about 256 KiB: fewer calls, same stream.
  const int32_t batchRows = std::max<int32_t>(1, static_cast<int32_t>((256 * 1024) / std::max<size_t>(rowBytes, 1)));
  std::vector<uint8_t> rgb(rowBytes * static_cast<size_t>(batchRows));
  // With room for the worst case, deflate never has to stop for more output space, so one call per
  // batch is enough and the last one must reach Z_STREAM_END.
  out.resize(deflateBound(&z, static_cast<uLong>(rowBytes * static_cast<size_t>(height))));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ok = true;
  for (int32_t y = 0; ok && y < height; y += batchRows) {
    const int32_t rows = std::min(batchRows, height - y);
    uint8_t* d = rgb.data();
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* s = pixels + static_cast<ptrdiff_t>(y + r) * stride;
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = s[x];
        d[0] = static_cast<uint8_t>(p >> 16);
        d[1] = static_cast<uint8_t>(p >> 8);
        d[2] = static_cast<uint8_t>(p);
        d += 3;
      }
    }
    z.next_in = rgb.data();
    z.avail_in = static_cast<uInt>(rowBytes * static_cast<size_t>(rows));
    const bool last = y + rows >= height;
    int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
  }
  // Without rows the loop never finishes the stream, so it is ended here and `out` still holds a
  // valid, empty zlib stream.
  if (height <= 0) ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
  if (ok) out.resize(z.total_out);
  deflateEnd(&z);
  return ok;
}

bool pdfBegin(Writer& w, std::FILE* file) {
  w = Writer{};
  w.file = file;
  reserve(w);  // catalogue
  reserve(w);  // page tree
  // The bytes above 127 form a PDF comment that lets tools recognise the file as binary. The size
  // leaves out the string's terminating zero.
  static const char head[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  return put(w, head, sizeof head - 1);
}

bool pdfAddPage(Writer& w, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t dpi,
                int level) {
  if (w.failed || width <= 0 || height <= 0 || dpi <= 0) return false;
  std::vector<uint8_t> data;
  // Compression comes before any number is reserved or byte written, so a failure here leaves the
  // document as it was.
  if (!pdfDeflateRgb(pixels, width, height, stride, level, data)) return false;
  const uint32_t image = reserve(w), content = reserve(w), page = reserve(w);
  const std::string wp = points(width, dpi), hp = points(height, dpi);
  beginObject(w, image);
  putf(w,
       "<< /Type /XObject /Subtype /Image /Width %" PRId32 " /Height %" PRId32
       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length %zu >>\nstream\n",
       width, height, data.size());
  put(w, data.data(), data.size());
  putf(w, "\nendstream\nendobj\n");
  // An image fills a unit square in PDF, so the matrix scales it to the page's width and height in
  // points.
  std::string draw = "q " + wp + " 0 0 " + hp + " 0 0 cm /Im0 Do Q\n";
  beginObject(w, content);
  putf(w, "<< /Length %zu >>\nstream\n%sendstream\nendobj\n", draw.size(), draw.c_str());
  beginObject(w, page);
  putf(w,
       "<< /Type /Page /Parent %" PRIu32 " 0 R /MediaBox [0 0 %s %s] /Resources << /XObject << /Im0 %" PRIu32
       " 0 R >> >> /Contents %" PRIu32 " 0 R >>\nendobj\n",
       kPages, wp.c_str(), hp.c_str(), image, content);
  w.pages.push_back(page);
  return !w.failed;
}

bool pdfFinish(Writer& w) {
  // The page tree can only be written now that every page number is known. Its own number was
  // reserved in pdfBegin, so pages could already name it as their parent.
  beginObject(w, kPages);
  putf(w, "<< /Type /Pages /Count %zu /Kids [", w.pages.size());
  for (uint32_t p : w.pages) putf(w, " %" PRIu32 " 0 R", p);
  putf(w, " ] >>\nendobj\n");
  beginObject(w, kCatalog);
  putf(w, "<< /Type /Catalog /Pages %" PRIu32 " 0 R >>\nendobj\n", kPages);
  const uint64_t xref = w.offset;
  // Entry 0 is the head of the free list, hence one entry more than there are objects. Each entry
  // must be exactly 20 bytes, which the space before the newline makes up.
  putf(w, "xref\n0 %zu\n0000000000 65535 f \n", w.objects.size() + 1);
  for (uint64_t at : w.objects) putf(w, "%010" PRIu64 " 00000 n \n", at);
  putf(w, "trailer\n<< /Size %zu /Root %" PRIu32 " 0 R >>\nstartxref\n%" PRIu64 "\n%%%%EOF\n", w.objects.size() + 1,
       kCatalog, xref);
  if (!w.failed && std::fflush(w.file) != 0) w.failed = true;
  return !w.failed;
}

}  // namespace platform::pdf
