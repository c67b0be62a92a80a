// The frame class "gdt" (under "supGDT", under "contain"): its keyed
// attributes, its messages, rebuilding at a new height, moving, and the
// frame part of its document record; and gdtInit, which registers the
// classes and every GD&T built-in.
#pragma once

#include <cstdint>

#include "dimension/gdtframe.h"

struct IOStream;

uint16_t supGdtClass();
int32_t gdtMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
bool gdtIsFrame(const GObj* obj);

// The frame part of the record (after the parent's part); bytes, or a
// negative code (-4139 for a record outside the frame's limits).
int32_t gdtFrameIO(GdtFrame* f, IOStream* s);
// The field copy of message 313 into dst, whose rows are freed first.
void gdtCopyBody(const GdtFrame* src, GdtFrame* dst);
// The members' box in local coordinates; false without members.
bool gdtLocalBox(const GdtFrame* f, double box[6]);
// L becomes m applied after L; the members and every row's start and
// cursor are transformed by m.
void gdtMoveLocal(GdtFrame* f, const double* m);
// Message 325: fn for each member (local coordinates); the OR of the results.
int gdtEnumMembers(GdtFrame* f, ObjEnumFn fn, void* data);
// Replaces the frame by one built from its own settings at height h, at the
// same corner, in the same plane, stored and selected; the program-wide
// settings and the edited frame are left alone. The new frame or null.
GdtFrame* gdtRebuild(GdtFrame* f, double h);
// Draws the members as message 302 does.
void gdtDrawMembers(GdtFrame* f);
// The world matrix of a frame (P), for the polygon selection.
bool gdtPlacement(GObj* obj, double m[16]);

// The settings built-ins under their names. Out-of-range rows (0-1), cells
// (0-3) and slots (0-10) answer 267 and change nothing; scripts call them
// through "!", which drops the answer.
struct FeText;
struct FeTextOut;
int aSetGDT_S(int32_t row, int32_t n);
int aSetGDT_D(int32_t row, int32_t type);
int aSetGDT_M(int32_t row, int32_t cell, int32_t type);
int aGDTStr(int32_t slot, FeText text);
int aGetGDTStr(int32_t slot, FeTextOut* out);
int aGetGDT_S(int32_t row, int32_t* n);
int aGetGDT_D(int32_t row, int32_t* type);
int aGetGDT_M(int32_t row, int32_t cell, FeTextOut* out);

// aGetViewScale code 1 with the object's view current; 0 reads as 1.
double gdtViewScale(GObj* obj);

void gdtInit();
void gdtClose();
