// Undo files are outside input: one level of three saved states is recorded
// against a small fixed model, then replayed from the input as the other
// file of the pair. The seed is the file such a recording writes
// (KX_UNDO_SEED=path makes the target write it and end).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fe/exec.h"
#include "fuzz/file_input.h"
#include "model/event.h"
#include "model/sieve.h"
#include "platform/testing.h"
#include "tests/view/undo_pins.h"
#include "view/undo.h"
#include "view/vwobj.h"

namespace {

using namespace undo_pins;

Sieve* sieve;
std::string folder;

// Records the level afresh each time, so that its positions, serial and
// identities are the seed's.
UndoLevel* recordLevel(Pin* (&pins)[3]) {
  aUndoSetup(2);
  for (int i = 0; i < 3; ++i) {
    pins[i] = reinterpret_cast<Pin*>(objNew(pinCls));
    pins[i]->p[0] = 10.0 * i;
    objRef(pins[i]);
    undoSuspend(1);
    objStore(&pins[i]->g);
    undoSuspend(-1);
  }
  for (Pin* p : pins) {
    undoRemember(&p->g, 1);
    p->p[1] += 2.5;
    objChanged(&p->g, 0);
  }
  aUndoStart(1);
  return undoState().cur->prev;
}

void dropModel(Pin* (&pins)[3]) {
  undoSuspend(1);
  for (Pin*& p : pins) {
    if (p->g.flags & kGobjInSieve) objSend(p, objmDelete);
    objDeRefT(&p);
  }
  undoSuspend(-1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("undo");
  folder = std::filesystem::path(fuzz_input::path()).parent_path().string();
  if (chdir(folder.c_str()) != 0) std::abort();  // the pair's plain names land here
  sieve = pinWorldStart(1000, 0, nullptr);
  if (!sieve) std::abort();
  if (const char* seed = std::getenv("KX_UNDO_SEED")) {
    Pin* pins[3];
    recordLevel(pins);
    std::fflush(undoState().write->file);
    std::filesystem::copy_file(undoState().name[1], seed, std::filesystem::copy_options::overwrite_existing);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pin* pins[3];
  UndoLevel* level = recordLevel(pins);
  // The level now lies in the file the input becomes.
  level->flags &= ~kUndoLevelFile;
  fuzz_input::path() = undoState().name[0];
  if (fuzz_input::write(data, size)) aUndo();
  dropModel(pins);
  undoClose();
  platform::testing::clearAnswers();  // the message boxes' transcript would grow
  return 0;
}
