// The view-object module's start-up: its built-ins in their fixed order, the
// error names, the classes and the "docAll" enumerator.
#pragma once

#include <cstdint>
#include <span>

struct VwOpName {
  const char* name;
  const char* signature;
};

// The document, view, sheet, model and work-plane built-ins in registration
// order (the compiled image binds them by index).
std::span<const VwOpName> vwBuiltinNames();

void vwBuiltinsInit();
// Fills the object model's view seams this module answers: the current
// document, its models and their spatial indexes, and the views'.
void vwConnectModelSeams();
void vwInit();
