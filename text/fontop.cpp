// The font built-ins and the module's start.
#include <cstring>

#include "fe/api.h"
#include "fe/op.h"
#include "fe/exec.h"
#include "text/font.h"
#include "text/fntsel.h"
#include "text/fntsys.h"

namespace {

// Pushes the face names in index order and stops at the first push that fails, handing its code to
// the caller; names pushed before that are not taken back here.
int aListSysFonts() {
  for (int32_t i = 0; i < fntSysCount(); ++i) {
    const SysFontEntry e = fntSysEntry(i);
    if (int rc = feStrPush(e.face.data(), static_cast<int32_t>(e.face.size()))) return rc;
  }
  return 0;
}

// The sizes offered for any family: eight 1s, the scalable mark.
int aListSysFontSize(FeText) {
  for (int k = 0; k < 8; ++k)
    if (int rc = feLongPush(1)) return rc;
  return 0;
}

int aVFontInit(FeText path) {
  fntVFontInit(path.text, path.length);
  return 0;
}

int aVFontList() {
  // The count is read again on each pass, and a failed push ends the list early just as in
  // aListSysFonts.
  for (int32_t i = 0; i < fntCatalogCount(); ++i) {
    const std::string& name = fntCatalogAt(i)->displayName;
    if (int rc = feStrPush(name.data(), static_cast<int32_t>(name.size()))) return rc;
  }
  return 0;
}

}  // namespace

void fntInit() {
  // Selection and the system font list are started before aListSysFonts, which reads that list, is
  // installed.
  fntSelectInit();
  fntSysInit();
  feAddExitHook(fntClose);
  feAddExitHook(fntSelectReset);
  feInstallOpDS<aListSysFonts>("aListSysFonts", "");
  feInstallOpDS<aListSysFontSize>("aListSysFontSize", "S");
  feInstallOpDS<aVFontInit>("aVFontInit", "!S");
  feInstallOpDS<aVFontList>("aVFontList", "");
}
