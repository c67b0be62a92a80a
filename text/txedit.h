// Editing a text in place: the text selection group, becoming the edited
// text and ending the edit, the caret and the highlight shown and hidden,
// click, drag and word selection, cursor moves, and the class messages of
// editing that the text wrappers send.
//
// Functions named "...Shown" or taking positions draw under the text's
// device transform, which the caller makes current; the message handlers
// make it current themselves.
#pragma once

#include <cstdint>

#include "text/txline.h"
#include "text/txobj.h"

struct Group;
struct SheetEvent;

// Menu-state bits the editor keeps.
inline constexpr uint32_t kTxMenuEditing = 0x2;   // a text selection exists
inline constexpr uint32_t kTxMenuRange = 0x4;     // characters are selected

// Cursor-move codes (message 815): the move in the low byte, and the bits.
inline constexpr int32_t kTxMoveKeepAnchor = 0x100;
inline constexpr int32_t kTxMoveByWords = 0x200;

// The text selection group, or null.
extern "C" Group* txSelGroup();
// The group becomes the text selection, holding one reference (null ends
// it); menu bit 2 follows. The old group is released, its texts untouched.
void txSelGroupSet(Group* group);
// Message 803 to every member, the group released, menu bits 2 and 4 cleared.
void txSelGroupEnd();

// The class messages 800 to 808 and 815.
int32_t txEditMessage(TextObj* text, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// True when the selection is empty (caret and anchor at one index).
bool txSelEmpty(const TxEditState* e);
// True when position p comes before q in the text (ring order, then index).
bool txPosBefore(const TextObj* text, const TxPos* p, const TxPos* q);
// The position at `index` of the paragraph, placed.
TxPos txPosAt(TextObj* text, TextPara* para, int32_t index);

// Shows the selection of the edited text (caret or highlight), and hides
// it; both only in edit display and never twice.
void txShowSelShown(TextObj* text);
void txHideSelShown(TextObj* text);
// A full layout erased and redrew the edited text: what it showed is gone;
// the selection is placed by the layout and shown again here.
void txEditRedrawn(TextObj* text);

// Exported: removes the highlight between two character offsets of the
// edited text (paragraph breaks count one), or the caret when they are
// equal. Nothing for a text not being edited.
extern "C" void txRemoveSel(GObj* text, int32_t from, int32_t to);

// Sets flags 0x4200 and makes the text the edited one (drawn, the caret at
// the start) when it is not; another edited text's edit ends first.
void txBecomeEdited(TextObj* text);
// Message 803: 0, or -1 when the text is not the edited one.
int32_t txEndEdit(TextObj* text);

// Enter typed while a text selection exists: its character inserts one
// paragraph break into the selection's texts, its key-down nothing; true
// when the event was taken. The timer's tick is not.
bool txEnterTyped(const SheetEvent* event);

// Fills the seams the editor serves (Enter in a sheet window).
void txEditConnect();

// The text's device transform current for a scope.
struct TxUnderText {
  explicit TxUnderText(TextObj* text);
  ~TxUnderText();
  TxUnderText(const TxUnderText&) = delete;
  TxUnderText& operator=(const TxUnderText&) = delete;
};
