// Outside input at the platform layer's edge. The first byte picks the
// reader: 0 a copy-data packet from another process, 1 UTF-8 text from the
// X clipboard, 2 a text file read in text mode (checked against a plain
// rendering of the CR LF rule).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/src/codepage.h"
#include "platform/src/xproc.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"

namespace {

// A refused packet passes. An accepted one must be exactly 12 bytes longer than its payload, so 20
// bytes in must give 8 out.
void packet(const uint8_t* data, size_t size) {
  auto p = platform::xproc::decodePacket(std::span<const BYTE>(data, size));
  if (p && (p->bytes.size() > platform::xproc::maxBytes || p->bytes.size() + 12 != size)) std::abort();
}

void utf8(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string ansi = platform::codepage::utf8ToAnsi(text);
  if (ansi.size() > size) std::abort();
  // This call only asks for the length; the second must then write exactly n units. Empty text
  // gives 0 and stops here.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(size), nullptr, 0);
  if (n <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(size), wide.data(), n) != n) std::abort();
  int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  // At least one element is kept, so data() stays usable when m is 0.
  std::vector<char> back(static_cast<size_t>(m > 0 ? m : 1));
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), n, back.data(), m, nullptr, nullptr) != m) std::abort();
}

// Only a CR directly before an LF is dropped: "a\r\r\nb" becomes "a\r\nb", and a CR at the very
// end stays.
void textMode(const uint8_t* data, size_t size) {
  std::string expected;
  for (size_t i = 0; i < size; ++i)
    if (!(data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')) expected += static_cast<char>(data[i]);
  int fd = memfd_create("fuzz", 0);
  if (fd < 0) return;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  // Opening the descriptor through /proc gives a new file offset at 0, so no rewind is needed
  // after the write.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  FILE* f = win_fopen(path.c_str(), "r");
  if (!f) std::abort();
  std::string got;
  // Reads of at most five bytes make the translation hold across many calls.
  char buf[5];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
  std::fclose(f);
  close(fd);
  if (got != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The picking byte is stripped, so a reader may get zero bytes. A first byte of 5 gives 2, the
  // text file.
  switch (data[0] % 3) {
    case 0:
      packet(data + 1, size - 1);
      break;
    case 1:
      utf8(data + 1, size - 1);
      break;
    default:
      textMode(data + 1, size - 1);
      break;
  }
  return 0;
}
