/*
 * Shows warnings and writes the error log of an import. igesLogOpen zeroes the two counters and
 * opens the file; igesLogHeader, one igesLogResult per dispatched entity and igesLogEnd write to
 * it, and igesLogClose ends it. When the log could not be opened its pointer stays null and the
 * writers do nothing, so the import goes on without it.
 */
#include "plugins/IgesImport/igeslog.h"

#include <cstdio>
#include <cstring>

#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesstate.h"

void igesWarn(const char* text) { uError(0, text, nullptr); }

void igesLogOpen() {
  IgesReader& r = igesState;
  r.logEntities = 0;
  r.logErrors = 0;
  char path[1024];
  if (uiTmpPath("igesin.log", path) != 0) return;
  const int32_t n = static_cast<int32_t>(std::strlen(path));
  int32_t err = 0;
  uiCreateFile(path, n, "TEXT", 4, "PELM", 4, &err);
  r.log = mi_fopen(path, n, "wb");
}

namespace {

void put(const char* text) {
  if (igesState.log) std::fputs(text, igesState.log);
}

constexpr char kIndent[] = "     ";

void generic(int32_t type) {
  if (!igesState.log) return;
  std::fprintf(igesState.log, "reading error entity type : %d\n           some error occured during reading this entity.\n\n",
               type);
  ++igesState.logErrors;
}

}  // namespace

void igesLogHeader(const char* path) {
  put("===== IGES file reading error log =====\n");
  put("filename : ");
  put(path);
  put("\n\n");
}

// Code 0 adds to the entity count alone. Positive codes other than 100, and negative ones of types
// other than 128 and 144, end in the generic message.
void igesLogResult(int32_t code, int32_t type) {
  IgesReader& r = igesState;
  if (!r.log) return;
  ++r.logEntities;
  if (code == 0) return;
  if (code == 100) {
    std::fprintf(r.log, "Unknown entity type : %d\n           this entity isn't suported yet\n\n", type);
    ++r.logErrors;
    return;
  }
  if (type == 128 && code < 0) {
    put("Infomation of reading Rational B-Spline Surface : \n");
    put(kIndent);
    if (code == -1) {
      put("degree is over 3. skip reading this entity\n\n");
      ++r.logErrors;
    } else {
      generic(type);
    }
    return;
  }
  // Codes -9, -8, -7 and -1 tell of a surface that was read with a substitute or with loops left
  // out, so they leave logErrors alone; -6 and unlisted negative codes count as errors.
  if (type == 144 && code < 0) {
    put("Infomation of reading Trimmed Surface : \n");
    put(kIndent);
    switch (code) {
      case -9:
        put("use untrimmed surface boundary instead of indicated outer loop.\n\n");
        break;
      case -8:
        put("can't make some uvcurve loops, remain only correct uvcurve loops.\n\n");
        break;
      case -7:
        put("can't make some uvcurve loops and indicated outer loop,\n");
        put(kIndent);
        put("use untrimmed surface boundary instead of indicated outer loop\n");
        put(kIndent);
        put("and remain only correct uvcurve loops.\n\n");
        break;
      case -6:
        put("Untrimmed surface isn't R-Bspline Surface.\n");
        put(kIndent);
        put("skip reading this entity.\n\n");
        ++r.logErrors;
        break;
      case -1:
        put("translate to Untrimmed Surface.\n\n");
        break;
      default:
        generic(type);
    }
    return;
  }
  generic(type);
}

void igesLogEnd() {
  IgesReader& r = igesState;
  if (!r.log) return;
  // Ten entities with three errors print 7 / 10.
  std::fprintf(r.log, "\n  < %d / %d entities read >\n\n", r.logEntities - r.logErrors, r.logEntities);
  put("===== end =====\n");
}

void igesLogClose() {
  if (igesState.log) std::fclose(igesState.log);
  // Cleared so that the second call, from igesCleanup after a finished import, does nothing.
  igesState.log = nullptr;
}
