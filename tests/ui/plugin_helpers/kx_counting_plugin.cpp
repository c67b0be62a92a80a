// A plug-in whose ordinal-1 entry counts its calls.
#include "platform/win/kernel.h"

namespace {
int calls = 0;
int pluginInit() { return ++calls; }
}  // namespace

PLATFORM_EXPORT_ORDINAL(1, pluginInit);

extern "C" __attribute__((visibility("default"))) int kxPluginCalls() { return calls; }
