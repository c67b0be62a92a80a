/*
 * Keeps the current edition and pushes its texts into the string resources and the splash.
 */
#include "app/appinfo.h"

#include "platform/win/resource.h"
#include "ui/splash.h"

namespace {
const AppEdition* current = &kEditionStandard;
}

const AppEdition& appEdition() { return *current; }

void appSetEdition(const AppEdition& edition) {
  // Only the address is kept, so the edition must outlive its use.
  current = &edition;
  platform::setStringResource(16, edition.title);
  platform::setStringResource(19, edition.buildDate);
  platform::setStringResource(21, edition.version[0]);
  platform::setStringResource(22, edition.version[1]);
  platform::setStringResource(23, edition.version[2]);
  uiSplashSetTextTop(edition.splashTextTop);
}
