// Copy and paste of objects and text: the scratch state a copy leaves for
// pasting in this instance, the scratch document and marker text another
// instance pastes from, the pictures and text given to and taken from other
// programs, the paste bit of the menu-state word and "$SCRATCHTOWORKLAYER".
#pragma once

#include <cstdint>
#include <string>

struct Group;
struct IOStream;

// The text that tells another instance to read the scratch document.
inline constexpr char kClipMarker[] = "Kestrune_key_for_buf_123456789";
inline constexpr char kClipScratchDoc[] = "bufferio.kx6";
// Set in the menu-state word while something can be pasted.
inline constexpr uint32_t kClipPasteBit = 0x40;
// A copy wider or higher on screen than this gets no bitmap.
inline constexpr int32_t kClipBitmapMost = 4000;
// Metafile picture extents are in 0.01 mm.
inline constexpr double kClipExtentPerInch = 2540;
// Result of a copy or paste that has no per-user folder for the scratch
// document.
inline constexpr int kClipNoTempFile = 1;

// Services tests replace.
struct ClipSeams {
  // The path of the scratch document in the per-user folder; false without
  // one.
  bool (*scratchPath)(std::string* out);
};
extern ClipSeams clipSeams;
void clipSeamsReset();

// Copies the group: the scratch document (when no text is being edited),
// the scratch group and the clipboard's metafile picture, marker text and
// bitmap. 0, kClipNoTempFile or the error.
int clipCopy(const Group* g);
// What the clipboard holds pasted into the current document: another
// instance's objects, a picture or text of another program, or the scratch
// group copied about the placement point. *out is null when there is
// nothing to paste.
int clipPaste(Group** out);
// Drops the scratch group and its layer table; the paste bit follows.
void clipReset();
// Sets or clears the paste bit from the clipboard and the scratch group.
void clipPasteMenu();
// The edited texts' selected characters, and their insertion.
void clipTextCopy();
void clipTextPaste();

// "$SCRATCHTOWORKLAYER": pasted objects go to the work layer.
bool clipToWorkLayer();
void clipSetToWorkLayer(bool on);
int32_t clipToWorkLayerIO(const char* name, void* doc, IOStream* s);

// The scratch group, or null.
const Group* clipScratch();

// Drops the scratch state and the flag (end of the program).
void clipExit();
