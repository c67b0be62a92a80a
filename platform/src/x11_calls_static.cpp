// Xlib linked into the program from its archive: the record points at it.
#include "platform/src/x11_calls.h"

namespace platform::x11 {

XlibCalls xlib = {
#define KX_XLIB_ADDRESS(name) &::name,
    KX_XLIB_CALLS(KX_XLIB_ADDRESS)
#undef KX_XLIB_ADDRESS
};

bool xlibLoad() { return true; }

}  // namespace platform::x11
