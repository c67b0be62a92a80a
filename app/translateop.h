// The translation built-ins: tables loaded from script arrays and from
// translation files, and the literal-translation switch.
#pragma once

// Registers "aTranslateLoad", "aXTranslate", "aTransRun" and "aFETranslate",
// then starts the table (translateInit).
void translateOpsInit();
