/*
 * Offers the vertex table's statistics as a built-in and starts the table.
 */
#include "model/vertexop.h"

#include "fe/op.h"
#include "model/vertex.h"

namespace {

int aVertexStat() {
  vertexLogStats();
  return 0;
}

}  // namespace

void vertexInit() {
  feInstallOpDS<aVertexStat>("aVertexStat", "!");
  vertexTableInit();
}
