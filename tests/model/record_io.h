// One object's record in a file of its own, written and read back as the
// record tests of the classes do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/gobj.h"
#include "model/stream.h"

namespace record_io {

// 0, or the stream's error code.
inline int32_t writeOne(const std::string& p, GObj* o, int32_t version = 6) {
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, version, &exit)) return r;
    EXPECT_GT(objWrite(o, s), 0);
    return ioClose(s);
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}

// 0 with whatever the reader made in *out (the caller's to keep or free),
// or the reader's or the stream's error code.
inline int32_t readOne(const std::string& p, void** out) {
  *out = nullptr;
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
    int32_t end = 0;
    const int32_t rc = objRead(s, &end, out);
    const int32_t closed = ioClose(s);
    return rc < 0 ? rc : closed;
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}

}  // namespace record_io
