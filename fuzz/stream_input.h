// Targets that read their input through the document stream engine: the
// input file opened for reading and handed to the body, then closed; a
// stream that gives up (IoAbort) ends the input quietly.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/file_input.h"
#include "model/stream.h"

namespace fuzz_input {

template <class Body>
void readStream(Body&& body) {
  const std::string& p = path();
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit) != 0) return;
    body(s);
    ioClose(s);
  } catch (const IoAbort&) {
  }
}

}  // namespace fuzz_input
