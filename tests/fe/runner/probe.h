// A class for test scripts; see probe.cpp.
#pragma once

// Registers the class "kxprobe" and the built-ins "kxProbe" and
// "kxProbeFreed" into a freshly started interpreter.
void feTestProbeInit();
