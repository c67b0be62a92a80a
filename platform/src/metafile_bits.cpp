// Metafile handles: bytes <-> handle, copies, deletion, and the check every
// byte string passes before it becomes a metafile.
//
// Layout (little-endian): an 18-byte header (type 1 memory or 2 disk, header
// size 9 words, version 0x0100 or 0x0300, total size in words, object
// count, largest record in words, parameter count 0), then records of a
// 32-bit size in words, a 16-bit function and its parameters, ending with
// the end-of-file record (function 0).
#include "platform/src/handle_table.h"
#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

using handles::Kind;

struct MetaFileObj {
  std::vector<uint8_t> bytes;
};

constexpr DWORD kErrorInvalidData = 13;

}  // namespace

bool metaCheck(std::span<const uint8_t> b) {
  if (b.size() < wmf::kHeaderBytes) return false;
  uint16_t type = le16(&b[0]), headerWords = le16(&b[2]), version = le16(&b[4]);
  uint64_t bytes = uint64_t{le32(&b[6])} * 2;
  if ((type != wmf::kTypeMemory && type != wmf::kTypeDisk) || headerWords != 9) return false;
  if (version != wmf::kVersion1 && version != wmf::kVersion3) return false;
  if (bytes < wmf::kHeaderBytes || bytes > b.size()) return false;
  uint64_t at = wmf::kHeaderBytes;
  while (at < bytes) {
    if (bytes - at < 6) return false;
    uint64_t size = uint64_t{le32(&b[at])} * 2;
    if (size < 6 || size > bytes - at) return false;
    if (le16(&b[at + 4]) == wmf::kEof) return true;
    at += size;
  }
  return true;  // the declared size ends the records without an end-of-file record
}

HMETAFILE metaHandleFromBytes(std::vector<uint8_t> bytes) {
  auto* obj = new MetaFileObj{std::move(bytes)};
  uint32_t h = handles::add(Kind::MetaFile, obj);
  if (!h) {
    delete obj;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return HMETAFILE(h);
}

const std::vector<uint8_t>* metaBytes(HMETAFILE hmf) {
  auto* obj = static_cast<MetaFileObj*>(handles::get(hmf.v, Kind::MetaFile, ERROR_INVALID_HANDLE));
  return obj ? &obj->bytes : nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::handles::Kind;

UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, LPVOID out) {
  const std::vector<uint8_t>* b = metaBytes(hmf);
  if (!b) return 0;
  if (!out) return static_cast<UINT>(b->size());
  if (size < b->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(b->begin(), b->end(), static_cast<uint8_t*>(out));
  return static_cast<UINT>(b->size());
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bytes) {
  if (!bytes || !metaCheck({bytes, size})) {
    SetLastError(kErrorInvalidData);
    return HMETAFILE{};
  }
  // Only the declared size belongs to the metafile.
  size_t n = size_t{le32(bytes + 6)} * 2;
  return metaHandleFromBytes(std::vector<uint8_t>(bytes, bytes + n));
}

HMETAFILE CopyMetaFileA(HMETAFILE hmf, LPCSTR path) {
  const std::vector<uint8_t>* b = metaBytes(hmf);
  if (!b) return HMETAFILE{};
  std::vector<uint8_t> copy = *b;
  if (path) {
    copy[0] = static_cast<uint8_t>(wmf::kTypeDisk);
    copy[1] = 0;
    if (!metaWriteFile(path, copy)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return HMETAFILE{};
    }
  }
  return metaHandleFromBytes(std::move(copy));
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
  auto* obj = static_cast<MetaFileObj*>(platform::handles::get(hmf.v, Kind::MetaFile, ERROR_INVALID_HANDLE));
  if (!obj) return FALSE;
  platform::handles::remove(hmf.v, Kind::MetaFile);
  delete obj;
  return TRUE;
}
