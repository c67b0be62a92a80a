/*
 * Gives each edition seam a default that draws and changes nothing, so callers can go through the
 * record without a null test; editionSeamsReset puts those defaults back over whatever an edition
 * has filled in.
 */
#include "model/edition.h"

namespace {

bool noShading(View*, const RECT*, int32_t) { return false; }
bool resetsModes(int16_t) { return false; }
bool keepsAll(const View*, GObj*) { return true; }
int32_t drawsNothing(GObj*) { return 0; }
int32_t noLight(GObj*, int32_t) { return -1; }

constexpr EditionSeams kStandard = {
    .drawShaded = noShading,
    .keepsRenderMode = resetsModes,
    .flattenKeeps = keepsAll,
    .gobjectDrawGL = drawsNothing,
    .lineDrawGL = drawsNothing,
    .splineDrawGL = drawsNothing,
    .nurbSurfDrawGL = drawsNothing,
    .lightSetupGL = noLight,
};

}  // namespace

EditionSeams editionSeams = kStandard;
void editionSeamsReset() { editionSeams = kStandard; }
