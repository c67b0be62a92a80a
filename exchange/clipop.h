// The script built-ins of copy and paste: objects through the scratch state
// and the clipboard, the paste bit, "$SCRATCHTOWORKLAYER" and the text
// scratch of edited texts.
#pragma once

#include <cstdint>

int aObjScratchCopy(void* group);
int aObjScratchPaste(void** out);
int aObjScratchReset();
int aPasteMenu();
int aScratchToWorkLayerSetState(int32_t on);
int aScratchToWorkLayerGetState(int32_t* out);
int aTextScratchCopy();
int aTextScratchPaste();

// In their places among the clipboard init's built-ins: the four scratch
// built-ins after "aMetaFilter", the flag's two and the text scratch's two
// after the picture files'; the preference variable after the translators.
void clipOpInstallScratch();
void clipOpInstallFlagAndText();
void clipOpInstallVariable();
