// The shaded-display built-ins over the current document's view-control
// block, and the default-light built-ins in two forms: the plain names
// (constant 1) over the current document's lights, the HC names (constant
// 0) over the program's, which also serve the plain names without a
// document.
#include <string>

#include "fe/argcode.h"
#include "fe/op.h"
#include "view/vc.h"

namespace {

// ---- View control ----------------------------------------------------------------

template <VcField F>
int vcSet(int32_t value) {
  // Only the low byte is kept, so 256 is stored as 0 and 300 as 44. Without a current document
  // nothing is stored and the call still succeeds.
  if (uint8_t* vc = vcCurControls()) vc[F] = static_cast<uint8_t>(value);
  return 0;
}

// Gives the stored byte widened to an int, so the result lies in 0-255. Without a current document
// out is not written.
template <VcField F>
int vcGet(int32_t* out) {
  if (const uint8_t* vc = vcCurControls()) *out = vc[F];
  return 0;
}

// Goes through vcSetBgColor instead of three vcSet calls because the flag bit must be set with the
// colour; that bit is what tells a chosen black (0, 0, 0) from no background at all.
int vcBgSet(int32_t red, int32_t green, int32_t blue) {
  const int32_t rgb[3] = {red, green, blue};
  if (uint8_t* vc = vcCurControls()) vcSetBgColor(vc, rgb);
  return 0;
}

// Reads through vcBgColor, not the raw bytes: until the flag bit is set the bytes are ignored and
// 76, 76, 76 is given.
int vcBgGet(int32_t* red, int32_t* green, int32_t* blue) {
  const uint8_t* vc = vcCurControls();
  if (!vc) return 0;
  int32_t rgb[3];
  vcBgColor(vc, rgb);
  *red = rgb[0];
  *green = rgb[1];
  *blue = rgb[2];
  return 0;
}

// ---- Default lights ------------------------------------------------------------------

uint8_t* lightsOf(int32_t document) {
  // Never null, so the callers below use the result unchecked. With no current document a plain
  // setter therefore changes the program's block, which new documents take.
  uint8_t* own = document ? vcCurLights() : nullptr;
  return own ? own : vcProgramLights();
}

int modeSet(int32_t document, int32_t mode) {
  // Index 0 is the mode, the one setting that belongs to no single light. The int becomes a double
  // here, which holds every int32_t exactly.
  vcSetLightValue(lightsOf(document), 0, mode);
  return 0;
}

int modeGet(int32_t document, int32_t* out) {
  *out = static_cast<int32_t>(vcLightValue(lightsOf(document), 0));
  return 0;
}

// vcLightIndex turns light and field into a position: the intensity of light 2 is 11 + 1 * 2 = 13.
// A light outside 0-4 gives -1 and is refused before either block is touched.
template <VcLightField F>
int lightSet(int32_t document, int32_t light, double value) {
  const int32_t at = vcLightIndex(light, F);
  if (at < 0) return FE_RANGECHECK;
  vcSetLightValue(lightsOf(document), at, value);
  return 0;
}

// Gives the operator an int parameter to go with the "I" in its argument string; the value is
// stored as a double like the rest.
template <VcLightField F>
int lightSetInt(int32_t document, int32_t light, int32_t value) {
  return lightSet<F>(document, light, value);
}

// The cast back to int drops any fraction, so a use or type stored by lightSetInt comes back
// unchanged.
template <VcLightField F>
int lightGetInt(int32_t document, int32_t light, int32_t* out) {
  const int32_t at = vcLightIndex(light, F);
  if (at < 0) return FE_RANGECHECK;
  *out = static_cast<int32_t>(vcLightValue(lightsOf(document), at));
  return 0;
}

// Separate from lightGetInt because an intensity such as 0.4 would be cut to 0 there.
int intensityGet(int32_t document, int32_t light, double* out) {
  const int32_t at = vcLightIndex(light, kVcLightIntensity);
  if (at < 0) return FE_RANGECHECK;
  *out = vcLightValue(lightsOf(document), at);
  return 0;
}

// The index is that of x, with y and z in the next two doubles. The source of light 1 starts at 16
// + 3 * 1 = 19 and fills 19-21; the target of light 4 ends at 45, the last double of the block.
template <VcLightField F>
int pointSet(int32_t document, int32_t light, const FeArgSlot* point) {
  const int32_t at = vcLightIndex(light, F);
  if (at < 0) return FE_RANGECHECK;
  uint8_t* lights = lightsOf(document);
  for (int32_t i = 0; i < 3; ++i) vcSetLightValue(lights, at + i, point[i].r);
  return 0;
}

// Fills only the r member of the three slots, in the order x, y, z.
template <VcLightField F>
int pointGet(int32_t document, int32_t light, FeArgSlot* out) {
  const int32_t at = vcLightIndex(light, F);
  if (at < 0) return FE_RANGECHECK;
  const uint8_t* lights = lightsOf(document);
  for (int32_t i = 0; i < 3; ++i) out[i].r = vcLightValue(lights, at + i);
  return 0;
}

// The six setters and six getters of one form, "<1>" or "<0>", and the
// suffix of its names.
void installLightSetters(const char* k, const char* hc) {
  // The constant in k arrives as the document argument of each function, so one function serves
  // both names: "<1>" with an empty suffix gives aDefLightModeSet with "!I<1>I", "<0>" with "HC"
  // gives aDefLightModeSetHC with "!I<0>I".
  const std::string c = std::string("!I") + k;
  const std::string s(hc);
  feInstallOpDS<modeSet>(("aDefLightModeSet" + s).c_str(), (c + "I").c_str());
  feInstallOpDS<lightSetInt<kVcLightUse>>(("aDefLightUseSet" + s).c_str(), (c + "II").c_str());
  feInstallOpDS<lightSetInt<kVcLightType>>(("aDefLightTypeSet" + s).c_str(), (c + "II").c_str());
  feInstallOpDS<lightSet<kVcLightIntensity>>(("aDefLightIntensitySet" + s).c_str(), (c + "IR").c_str());
  feInstallOpDS<pointSet<kVcLightSource>>(("aDefLightSrcPosSet" + s).c_str(), (c + "IA{3D}").c_str());
  feInstallOpDS<pointSet<kVcLightTarget>>(("aDefLightDstPosSet" + s).c_str(), (c + "IA{3D}").c_str());
}

// The plain intensity getter gives its value as "#D", the HC one as "#R".
void installLightGetters(const char* k, const char* hc, const char* intensityOut) {
  // Built as in installLightSetters, with the results after the "#": the plain intensity getter
  // ends up with "!I<1>I#D".
  const std::string c = std::string("!I") + k;
  const std::string s(hc);
  feInstallOpDS<modeGet>(("aDefLightModeGet" + s).c_str(), (c + "#I").c_str());
  feInstallOpDS<lightGetInt<kVcLightUse>>(("aDefLightUseGet" + s).c_str(), (c + "I#I").c_str());
  feInstallOpDS<lightGetInt<kVcLightType>>(("aDefLightTypeGet" + s).c_str(), (c + "I#I").c_str());
  feInstallOpDS<intensityGet>(("aDefLightIntensityGet" + s).c_str(), (c + "I#" + intensityOut).c_str());
  feInstallOpDS<pointGet<kVcLightSource>>(("aDefLightSrcPosGet" + s).c_str(), (c + "I#A{3D}").c_str());
  feInstallOpDS<pointGet<kVcLightTarget>>(("aDefLightDstPosGet" + s).c_str(), (c + "I#A{3D}").c_str());
}

}  // namespace

void vcInit() {
  // Puts the program's blocks back to the built-in values, so calling vcInit again discards what
  // the HC setters changed.
  vcResetDefaults();
  feInstallOpDS<vcSet<kVcShadeMode>>("aVcShadeModeSet", "!i");
  feInstallOpDS<vcSet<kVcHiddenMode>>("aVcHiddenModeSet", "!i");
  feInstallOpDS<vcSet<kVcHiddenFont>>("aVcHiddenFontSet", "!i");
  feInstallOpDS<vcSet<kVcDefLight>>("aVcDefLightSet", "!i");
  feInstallOpDS<vcBgSet>("aVcBgColorSet", "!iii");
  feInstallOpDS<vcSet<kVcHiSpeed>>("aVcHiSpeedSet", "!i");
  feInstallOpDS<vcSet<kVcWidth>>("aVcWidthSet", "!i");
  feInstallOpDS<vcSet<kVcTextureId>>("aVcTextureIdSet", "!i");
  feInstallOpDS<vcGet<kVcShadeMode>>("aVcShadeModeGet", "!#i");
  feInstallOpDS<vcGet<kVcHiddenMode>>("aVcHiddenModeGet", "!#i");
  feInstallOpDS<vcGet<kVcHiddenFont>>("aVcHiddenFontGet", "!#i");
  feInstallOpDS<vcGet<kVcDefLight>>("aVcDefLightGet", "!#i");
  feInstallOpDS<vcBgGet>("aVcBgColorGet", "!#iii");
  feInstallOpDS<vcGet<kVcHiSpeed>>("aVcHiSpeedGet", "!#i");
  feInstallOpDS<vcGet<kVcWidth>>("aVcWidthGet", "!#i");
  feInstallOpDS<vcGet<kVcTextureId>>("aVcTextureIdGet", "!#i");
  // The light functions go in twice, once for each constant and name suffix; a new light built-in
  // added to either helper thus appears in both forms.
  installLightSetters("<1>", "");
  installLightGetters("<1>", "", "D");
  installLightSetters("<0>", "HC");
  installLightGetters("<0>", "HC", "R");
}
