// Writes one file of the IGES reader's outside corpus with OpenCASCADE's
// writer (iges_corpus.h):
//   KxIgesCorpus FILE KIND N
// KIND: "wires", "net", "faces" or "shell"; N: how many units. Prints the
// number of entities written. Exit 0 when the file was written.
#include <IGESData_IGESModel.hxx>

#include <cstdio>
#include <cstdlib>

#include "tests/plugins/occt/iges_corpus.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: KxIgesCorpus FILE KIND N\n");
    return 2;
  }
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  if (!iges_corpus::add(writer, argv[2], std::atoi(argv[3]))) {
    std::fprintf(stderr, "unknown kind %s\n", argv[2]);
    return 2;
  }
  writer.ComputeModel();
  if (!writer.Write(argv[1])) return 1;
  std::printf("entities %d\n", writer.Model()->NbEntities());
  return 0;
}
