// Registration of the tools' built-ins whose modules are not built yet: each
// takes the parameters its signature gives, logs its name and answers
// FE_UNIMPLEMENTED.
#pragma once

#include <utility>
#include <vector>

#include "base/log.h"
#include "fe/argcode.h"
#include "fe/op.h"

struct ToolStandIn {
  const char* name;
  const char* signature;
};

template <const ToolStandIn* Table, size_t I>
int toolNotYet(FeArgSlot*) {
  print("[tools] %s is not available yet\n", Table[I].name);
  return FE_UNIMPLEMENTED;
}

inline void toolInstallStandIn(const ToolStandIn& row, FeThunk thunk) {
  FeArgCode code;
  std::vector<FeSlotKind> kinds;
  if (row.signature[0] && feArgCompile(row.signature, &code) == 0) kinds = feArgSlotKinds(code);
  kinds.push_back(FeSlotKind::End);
  feInstallOpDictRaw(&feSystemDict, row.name, thunk, kinds.data(), row.signature, 0);
}

// Installs rows First .. First + sizeof...(I) - 1 of the table.
template <const ToolStandIn* Table, size_t First, size_t... I>
void toolInstallStandIns(std::index_sequence<I...>) {
  (..., toolInstallStandIn(Table[First + I], toolNotYet<Table, First + I>));
}
