// The EPS writer. It reaches the program only through the plug-in
// interface, reads a spline's record by its published offsets, and keeps
// the state of one export in a record the callback sets up.
#include "plugins/EpsExport/epswrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>

#include "plugins/EpsExport/epsends.h"
#include "plugins/EpsExport/epshost.h"
#include "plugins/EpsExport/epsloops.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kPointsPerMm = 2.8346456692913384;
constexpr int32_t kThreeDoubles = '3' * 256 + 'D';
constexpr int32_t kNineDoubles = '9' * 256 + 'D';
constexpr int32_t kEnumMembers = 325;
// A template line is read into 255 bytes: 254 characters at most.
constexpr size_t kTemplateLineMax = 254;
// Each piece of an arc spans at most about π/4 (4/π is the factor).
constexpr double kPiecesPerRadian = 1.2732395447351628;
constexpr double kHalfStroke = 0.5;

// The spline record as plug-ins read it: fixed offsets after the object
// header, native byte order.
constexpr size_t kSplOrderAt = 88;
constexpr size_t kSplSpanCountAt = 96;
constexpr size_t kSplFlagsAt = 98;
constexpr size_t kSplLinkedAt = 120;
constexpr size_t kSplXRowAt = 144;
constexpr size_t kSplYRowAt = 152;
constexpr uint16_t kSplRational = 0x01;
constexpr uint16_t kSplPiecewise = 0x02;

constexpr const char* kBuiltInTemplate[] = {
    "%%DocumentProcessColors: Cyan Magenta Yellow",
    "%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0",
    "%%+ procset Adobe_screens_AI5 1.0 0",
    "%%+ procset Adobe_IllustratorA_AI5 1.0 0",
    "%%+ procset Adobe_cshow 2.0 8",
    "%AI5_FileFormat 1.2",
    "%AI3_ColorUsage: Color",
    "%AI3_TemplateBox: 0 0 540 720",
    "*%AI3_TileBox: 37 6 575 787",
    "%AI3_DocumentPreview: None",
    "%AI5_ArtSize: 540 720",
    "%AI5_RulerUnits: 2",
    "%AI5_ArtFlags: 1 0 0 1 0 0 1 1",
    "%AI5_TargetResolution: 800",
    "*%AI5_OpenToView: -366 924 -2 686 560 18 0 1 50 50",
    "%AI3_PaperRect: 0 0 540 720",
    "**************",
    "%%EndComments",
    "%%BeginProlog",
    "%%IncludeResource: procset Adobe_level2_AI5 1.0 0",
    "%%IncludeResource: procset Adobe_screens_AI5 1.0 0",
    "%%IncludeResource: procset Adobe_IllustratorA_AI5 1.0 0",
    "%%IncludeResource: procset Adobe_cshow 2.0 8",
    "userdict /Adobe_Illustrator_AI5_vars 81 dict dup begin",
    "put",
    "end",
    "",
    "/ddef {",
    "\tAdobe_Illustrator_AI5_vars 3 1 roll put",
    "} def",
    "/Tf {",
    "\tdup 1000 div /_fScl exch ddef",
    "\tselectfont",
    "} def",
    "",
    "%%EndProlog",
    "%%BeginSetup",
    "Adobe_cshow /initialize get exec",
    "Adobe_level2_AI5 /initialize get exec",
    "Adobe_screens_AI5 /initialize get exec",
    "Adobe_IllustratorA_AI5 /initialize get exec",
    "%%IncludeFont: Helvetica",
    "%%EndSetup",
    "**************",
    "%%PageTrailer",
    "gsave annotatepage grestore showpage",
    "%%Trailer",
    "Adobe_IllustratorA_AI5 /terminate get exec",
    "Adobe_screens_AI5 /terminate get exec",
    "Adobe_level2_AI5 /terminate get exec",
    "Adobe_cshow /terminate get exec",
    "%%EOF",
    "",
};

// "%G" needs at most this many characters ("-1.23457E-308").
constexpr size_t kFormatGMax = 16;

// The library's "%G" in the C locale, NUL-terminated; its length.
size_t libraryG(double v, char* out, size_t size) {
  if (size == 0) return 0;
  const auto r = std::to_chars(out, out + size - 1, v, std::chars_format::general, 6);
  char* end = r.ec == std::errc() ? r.ptr : out;
  *end = '\0';
  // The exponent's e, and inf and nan, in capitals; no locale is asked.
  for (char* p = out; p < end; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return static_cast<size_t>(end - out);
}

// "%G" of v into out (kFormatGMax + 1 bytes at least); its length. Most
// numbers written are coordinates from 1e-4 to below 1e6, which print
// without an exponent: they are rounded to six digits here, unless the
// scaled value lies too near a half to tell which way the exact one rounds.
// Every other number goes through the library.
size_t formatG(double v, char* out) {
  const double a = std::fabs(v);
  if (a >= 1e-4 && a < 1e6) {
    // The decimal exponent x, 10^x <= a: the double nearest a negative
    // power of ten lies above it, so the comparisons cannot err.
    static constexpr double kTens[] = {1e-4, 1e-3, 1e-2, 0.1, 1, 10, 100, 1e3, 1e4, 1e5};
    static constexpr double kScales[] = {1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 100, 10, 1};
    int x = 5;
    while (a < kTens[x + 4]) --x;
    // a × 10^(5 − x), from 1e5 to below 1e6: its one rounding is below
    // 1e-9, far inside the margin kept from a half.
    const double scaled = a * kScales[x + 4];
    const double whole = std::floor(scaled), frac = scaled - whole;
    auto m = static_cast<uint32_t>(whole) + (frac > 0.5 ? 1u : 0u);
    if (std::fabs(frac - 0.5) > 1e-6 && m < 1000000) {
      char digits[6];
      for (int i = 5; i >= 0; --i, m /= 10) digits[i] = static_cast<char>('0' + m % 10);
      int last = 5;
      while (last > x && digits[last] == '0') --last;
      char* p = out;
      if (v < 0) *p++ = '-';
      if (x < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > x; --i) *p++ = '0';
      }
      for (int i = 0; i <= last; ++i) {
        if (x >= 0 && i == x + 1) *p++ = '.';
        *p++ = digits[i];
      }
      *p = '\0';
      return static_cast<size_t>(p - out);
    }
  }
  return libraryG(v, out, kFormatGMax + 1);
}

// The output is gathered in memory and written in pieces of about this size.
constexpr size_t kFlushAt = size_t{1} << 16;

// One export's state.
struct Writer {
  FILE* out = nullptr;
  std::string pending;  // written to out when it grows past kFlushAt
  bool writeError = false;
  bool internalError = false;
  double s = 72;
  bool metric = false;
  uint32_t option = 0;
  // The template: the file when it opened, else the built-in lines.
  bool templateOpened = false;
  FILE* templateFile = nullptr;
  bool templateEnded = false;
  size_t templateLine = 0;
  int32_t curveCount = 0;
  // The class and layer of the object that failed, for the log.
  std::string failedClass;
  // The colour lines written so far, by colour number and fill (the low
  // bit): the table does not change during an export.
  std::unordered_map<int64_t, std::string> colourLines;
};

Writer* w = nullptr;

void internalError(const char* what, int32_t line) {
  w->internalError = true;
  panic("%s", uAssertMesg("exportEPSf", what, line));
}

void flushPending() {
  if (w->pending.empty()) return;
  if (std::fwrite(w->pending.data(), 1, w->pending.size(), w->out) != w->pending.size()) w->writeError = true;
  w->pending.clear();
}

void append(std::string_view text) {
  w->pending.append(text);
  if (w->pending.size() >= kFlushAt) flushPending();
}

// Every piece of text goes out here, but for the numbers of the paths
// (putPoints): a carriage return in it is a fault of the writer, and a
// short write marks the export as failed.
void put(std::string_view text) {
  if (text.empty()) return;
  if (text.size() <= 255 && text.find('\r') != std::string_view::npos) {
    internalError("*s != '\\r'", 225);
    return;
  }
  append(text);
}

std::string num(double v) {
  char b[40];
  epsFormatG(v, b, sizeof b);
  return b;
}

// The points, each as " x y" in points, then the operator: they make most
// of the file, so their numbers go straight into the output.
void putPoints(std::initializer_list<double> xy, std::string_view op) {
  char b[6 * (kFormatGMax + 1) + 8];
  size_t n = 0;
  for (const double v : xy) {
    b[n++] = ' ';
    n += formatG(v * w->s, b + n);
  }
  std::memcpy(b + n, op.data(), op.size());
  append(std::string_view(b, n + op.size()));
}

std::string className(GObj* obj) {
  char name[16] = {};
  objClassName(obj, name, sizeof name);
  return name;
}

bool isA(GObj* obj, const char* cls) { return obj && objInClass(obj, cls) > 0; }

int32_t colourOf(GObj* obj) {
  int32_t c = 0;
  if (objGetAttr(obj, "colorno", 'I', &c, nullptr) != 0) c = 0;
  return c;
}

// " c m y 0 " then " k" (fill) or " K" (stroke).
void putColour(int32_t colour, bool fill) {
  std::string& known = w->colourLines[int64_t{colour} * 2 + (fill ? 1 : 0)];
  if (!known.empty()) {
    put(known);
    return;
  }
  uint16_t rgb[3] = {0, 0, 0};
  aGetIDColorInCurCTab(colour, rgb);
  std::string line;
  for (uint16_t c : rgb) line += " " + num((65535.0 - c) / 65535.0);
  line += " 0 ";
  line += fill ? " k\n" : " K\n";
  put(line);
  known = std::move(line);
}

std::string layerOf(GObj* obj) {
  char* text = nullptr;
  int32_t length = 0;
  if (objGetAttr(obj, "layer", 'S', &text, &length) != 0 || !text) return {};
  std::string name(text, static_cast<size_t>(std::max(length, 0)));
  uFree(&text);
  return name;
}

// The members of a clump or a wall, through the class's member walk.
std::vector<GObj*> membersOf(GObj* obj) {
  std::vector<GObj*> out;
  auto take = [](void* item, void* data) -> int {
    static_cast<std::vector<GObj*>*>(data)->push_back(static_cast<GObj*>(item));
    return 0;
  };
  const uint16_t cls = objFindClass(className(obj).c_str());
  objMeth(cls, kEnumMembers, obj, reinterpret_cast<intptr_t>(+take), reinterpret_cast<intptr_t>(&out), 0);
  return out;
}

bool exportableInClump(GObj* obj) {
  for (GObj* m : membersOf(obj)) {
    if (isA(m, "curve") || isA(m, "wall") || isA(m, "fill") || isA(m, "hatch")) return true;
    if (isA(m, "clump") && exportableInClump(m)) return true;
  }
  return false;
}

bool exportable(GObj* obj) {
  if (isA(obj, "curve") || isA(obj, "wall") || isA(obj, "fill") || isA(obj, "hatch") || isA(obj, "textEd"))
    return true;
  return isA(obj, "clump") && exportableInClump(obj);
}

// --- The header template --------------------------------------------------------------

// The next template line without its line end, or false at the end.
bool nextTemplateLine(std::string* line) {
  if (w->templateLine == 0 && !w->templateOpened) {
    char path[260] = {};
    uiPgmPath("xcmd\\EPSEXPORT.CFG", path);
    w->templateFile = mi_fopen(path, static_cast<int32_t>(std::strlen(path)), "r");
    w->templateOpened = w->templateFile != nullptr;
    if (!w->templateOpened) print("%s: cannot open file\n", path);
  }
  if (!w->templateOpened) {
    if (w->templateLine >= std::size(kBuiltInTemplate)) return false;
    *line = kBuiltInTemplate[w->templateLine++];
    return true;
  }
  if (w->templateEnded) return false;
  line->clear();
  int c;
  while ((c = std::fgetc(w->templateFile)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  if (c == EOF && line->empty()) {
    w->templateEnded = true;
    return false;
  }
  ++w->templateLine;
  // A template edited on another system keeps its carriage returns.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (line->size() > kTemplateLineMax) {
    internalError("strlen(buf) < (unsigned int)bufsiz", 840);
    w->templateEnded = true;
    return false;
  }
  return true;
}

void writeTemplateSection() {
  std::string line;
  while (!w->internalError && nextTemplateLine(&line)) {
    if (line.starts_with("*****")) return;
    if (line.starts_with("*")) continue;
    put(line + "\n");
  }
}

// --- Curves -----------------------------------------------------------------------------

void endPath(int32_t flags) {
  if (flags & kEpsStroke) put("S\n");
  else if (flags & kEpsCloseStroke) put("s\n");
}

void startCurve(GObj* curve, int32_t flags) {
  if (!(flags & kEpsColourSet)) putColour(colourOf(curve), false);
}

void writeLine(GObj* curve, int32_t flags) {
  double p[2][3] = {};
  objGetAttr(curve, "pt0", kThreeDoubles, p[0], nullptr);
  objGetAttr(curve, "pt1", kThreeDoubles, p[1], nullptr);
  const int first = (flags & kEpsBackwards) ? 1 : 0;
  startCurve(curve, flags);
  if (flags & kEpsMoveFirst) putPoints({p[first][0], p[first][1]}, " m\n");
  putPoints({p[1 - first][0], p[1 - first][1]}, " L\n");
  endPath(flags);
}

// The pieces of a circular run from a0 to a1 (a1 above a0) mapped through
// map(u, v): the unit circle's cubics with handles of Δ/3.
template <class Map>
void writeRun(double a0, double a1, int32_t flags, Map map) {
  double n = 1 + std::trunc((a1 - a0 - 0.05) * kPiecesPerRadian);
  if (!(n >= 1)) n = 1;
  const int32_t pieces = static_cast<int32_t>(n);
  const bool back = flags & kEpsBackwards;
  const double d = (a1 - a0) / pieces * (back ? -1 : 1);
  double theta = back ? a1 : a0;
  for (int32_t i = 0; i < pieces; ++i, theta += d) {
    const double c0 = std::cos(theta), s0 = std::sin(theta);
    const double c1 = std::cos(theta + d), s1 = std::sin(theta + d);
    double x, y;
    if (i == 0 && (flags & kEpsMoveFirst)) {
      map(c0, s0, &x, &y);
      putPoints({x, y}, " m\n");
    }
    double x1, y1, x2, y2;
    map(c0 - d * s0 / 3, s0 + d * c0 / 3, &x1, &y1);
    map(c1 + d * s1 / 3, s1 - d * c1 / 3, &x2, &y2);
    map(c1, s1, &x, &y);
    putPoints({x1, y1, x2, y2, x, y}, " c\n");
  }
}

void writeArc(GObj* curve, int32_t flags) {
  double c[3], s[3], e[3], nrm[3];
  arcData(reinterpret_cast<const ArcObj*>(curve), c, s, e, nrm, nullptr, nullptr);
  const double r = std::hypot(s[0] - c[0], s[1] - c[1], s[2] - c[2]);
  if (r < 1e-20) return;
  double sweep = 0;
  arcInfo(reinterpret_cast<const ArcObj*>(curve), nullptr, nullptr, nullptr, &sweep);
  double a0 = 0, a1 = kTwoPi;
  if (std::fabs(sweep) < 1 - 1e-9) {
    a0 = std::atan2(s[1] - c[1], s[0] - c[0]);
    a1 = std::atan2(e[1] - c[1], e[0] - c[0]);
    if (nrm[2] < 0) {
      std::swap(a0, a1);
      flags ^= kEpsBackwards;
    }
    if (a1 < a0) a1 += kTwoPi;
  }
  startCurve(curve, flags);
  writeRun(a0, a1, flags, [&](double u, double v, double* x, double* y) {
    *x = c[0] + r * u;
    *y = c[1] + r * v;
  });
  endPath(flags);
}

void writeEllipse(GObj* curve, int32_t flags) {
  double f[9] = {};  // rows of (A1, A2, C)
  objGetAttr(curve, "trans9", kNineDoubles, f, nullptr);
  double t0 = 0, t1 = 0;
  objGetAttr(curve, "startangle", 'R', &t0, nullptr);
  objGetAttr(curve, "endangle", 'R', &t1, nullptr);
  const double a1v[3] = {f[0], f[3], f[6]}, a2v[3] = {f[1], f[4], f[7]}, cv[3] = {f[2], f[5], f[8]};
  double n[3];
  vectCross(a1v, a2v, n);
  const double* cols[4] = {a1v, a2v, n, cv};
  for (int32_t k = 0; k < 4; ++k)
    print("elDrawEPS/ xform     : %f %f %f %f \n", cols[k][0], cols[k][1], cols[k][2], k == 3 ? 1.0 : 0.0);
  // The stored angles are fractions of a turn.
  double a0 = t0 * kTwoPi, a1 = t1 * kTwoPi;
  if (a1 <= a0) a1 += kTwoPi;
  startCurve(curve, flags);
  writeRun(a0, a1, flags, [&](double u, double v, double* x, double* y) {
    *x = cv[0] + u * a1v[0] + v * a2v[0];
    *y = cv[1] + u * a1v[1] + v * a2v[1];
  });
  endPath(flags);
}

template <class T>
T field(const void* rec, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const char*>(rec) + at, sizeof v);
  return v;
}

int32_t writeSpline(GObj* curve, int32_t flags) {
  const void* rec = curve;
  if (!(field<uint16_t>(rec, kSplFlagsAt) & kSplPiecewise)) {
    // The object may hold its B-spline form with the spans linked to it.
    void* linked = field<void*>(rec, kSplLinkedAt);
    if (linked && (field<uint16_t>(linked, kSplFlagsAt) & kSplPiecewise))
      rec = SetSplinePointers(static_cast<Spline*>(linked));
  }
  const int32_t order = field<int16_t>(rec, kSplOrderAt);
  const int32_t spans = field<int16_t>(rec, kSplSpanCountAt);
  const uint16_t sflags = field<uint16_t>(rec, kSplFlagsAt);
  print("s->order               : %d \n", order);
  print("s->nSegs               : %d \n", spans);
  print("SPLINE_IS_RATIONAL(s)  : %d \n", sflags & kSplRational);
  if ((sflags & kSplRational) || (order != 3 && order != 4) || !(sflags & kSplPiecewise)) return kEpsObjUnwritable;
  const double* x = field<const double*>(rec, kSplXRowAt);
  const double* y = field<const double*>(rec, kSplYRowAt);
  if (!x || !y || spans <= 0) return kEpsObjUnwritable;
  startCurve(curve, flags);
  const bool back = flags & kEpsBackwards;
  for (int32_t k = 0; k < spans; ++k) {
    const int32_t seg = back ? spans - 1 - k : k;
    double px[4], py[4];
    for (int32_t j = 0; j < order; ++j) {
      const int32_t at = seg * (order - 1) + (back ? order - 1 - j : j);
      px[j] = x[at];
      py[j] = y[at];
    }
    if (order == 3) {
      // The quadratic raised to the cubic of the same shape.
      px[3] = px[2];
      py[3] = py[2];
      const double qx = px[1], qy = py[1];
      px[1] = px[0] + 2 * (qx - px[0]) / 3;
      py[1] = py[0] + 2 * (qy - py[0]) / 3;
      px[2] = px[3] + 2 * (qx - px[3]) / 3;
      py[2] = py[3] + 2 * (qy - py[3]) / 3;
    }
    if (k == 0 && (flags & kEpsMoveFirst)) putPoints({px[0], py[0]}, " m\n");
    putPoints({px[1], py[1], px[2], py[2], px[3], py[3]}, " c\n");
  }
  endPath(flags);
  return 0;
}

int32_t epsWriteCurve(GObj* curve, int32_t flags) {
  if (++w->curveCount % 22 == 0) dpSpin(1);
  // Each kind has subclasses (an arc by its centre, by three points ...).
  if (isA(curve, "line")) {
    print("Exporting Line\n");
    writeLine(curve, flags);
  } else if (isA(curve, "arc")) {
    print("Exporting Arc\n");
    writeArc(curve, flags);
  } else if (isA(curve, "spline")) {
    print("Exporting Spline\n");
    return writeSpline(curve, flags);
  } else if (isA(curve, "ellipse")) {
    print("Exporting Ellipse\n");
    writeEllipse(curve, flags);
  } else {
    print("Exporting UKNOWN Curve - ignored\n");
  }
  return 0;
}

// --- Fills ------------------------------------------------------------------------------

void takeScale() {
  double bounds[4], scale = 1;
  if (vwGetPlotLimits(bounds, &scale) == 0) w->s = scale * (w->metric ? kPointsPerMm : 72);
}

int32_t epsWriteFill(GObj* fill) {
  takeScale();
  std::vector<EpsLoop> loops;
  if (epsNestLoops(getGroup(fill), &loops) <= 0) return kEpsObjUnwritable;
  putColour(colourOf(fill), true);
  // The loops make one path, so that the holes' opposite turning leaves
  // them empty.
  for (size_t i = 0; i < loops.size(); ++i) {
    std::vector<GObj*> curves;
    for (const EpsLink& l : loops[i].path) curves.push_back(l.curve);
    EpsChain chain;
    if (brsOverlapIn(curves, &chain) != kBrsChained || chain.links.empty()) return kEpsObjNoChain;
    const bool forward = loopDirection(chain) == 1;
    if ((i == 0) != forward) epsTurnChain(&chain);
    for (size_t k = 0; k < chain.links.size(); ++k) {
      int32_t flags = kEpsColourSet | (k == 0 ? kEpsMoveFirst : 0) | (chain.links[k].far ? 0 : kEpsBackwards);
      if (epsWriteCurve(chain.links[k].curve, flags) != 0) return kEpsObjLoopCurve;
    }
  }
  put(" F\n\n");
  return 0;
}

// --- Collections ------------------------------------------------------------------------

int32_t writeCurves(const std::vector<GObj*>& curves, int32_t inherited) {
  if (w->option == 0) {
    for (GObj* c : curves) {
      print("Exporting CURVE\n");
      if (int32_t rc = epsWriteCurve(c, inherited | kEpsMoveFirst | kEpsStroke)) return w->failedClass = "curve", rc;
    }
    return 0;
  }
  std::vector<GObj*> singles;
  std::vector<EpsChain> chains;
  if (epsChainCurves(curves, &singles, &chains) != kEpsChainsMade) return kEpsObjUnwritable;
  for (GObj* c : singles) {
    print("Exporting CURVE\n");
    if (int32_t rc = epsWriteCurve(c, inherited | kEpsMoveFirst | kEpsStroke)) return w->failedClass = "curve", rc;
  }
  for (const EpsChain& chain : chains) {
    for (size_t k = 0; k < chain.links.size(); ++k) {
      int32_t flags = k == 0 ? kEpsMoveFirst | (inherited & kEpsColourSet) : kEpsColourSet;
      if (!chain.links[k].far) flags |= kEpsBackwards;
      if (k + 1 == chain.links.size()) flags |= chain.closed ? kEpsCloseStroke : kEpsStroke;
      print("Exporting CURVE\n");
      if (int32_t rc = epsWriteCurve(chain.links[k].curve, flags)) return w->failedClass = "curve", rc;
    }
  }
  return 0;
}

int32_t writeOther(GObj* obj);

int32_t writeMembers(GObj* obj) {
  for (GObj* m : membersOf(obj))
    if (int32_t rc = writeOther(m)) return rc;
  return 0;
}

int32_t writeOther(GObj* obj) {
  if (isA(obj, "curve")) {
    print("Exporting CURVE\n");
    int32_t rc = epsWriteCurve(obj, kEpsMoveFirst | kEpsStroke);
    if (rc) w->failedClass = "curve";
    return rc;
  }
  if (isA(obj, "clump")) {
    print("Exporting Clump\n");
    return writeMembers(obj);
  }
  if (isA(obj, "wall")) {
    print("Exporting Wall\n");
    return writeMembers(obj);
  }
  const bool hatch = isA(obj, "hatch");
  if (hatch || isA(obj, "fill")) {
    print(hatch ? "Exporting Hatch\n" : "Exporting Fill\n");
    int32_t rc = epsWriteFill(obj);
    if (rc) w->failedClass = hatch ? "hatch" : "fill";
    return rc;
  }
  if (isA(obj, "textEd")) {
    print("Exporting TextEdit\n");
    return 0;
  }
  print("Exporting UNKNOWN - ignored\n");
  return 0;
}

int32_t epsWriteObjects(const std::vector<GObj*>& members, int32_t inherited) {
  std::vector<GObj*> curves, clumps, others;
  for (GObj* m : members) (isA(m, "curve") ? curves : isA(m, "clump") ? clumps : others).push_back(m);
  if (int32_t rc = writeCurves(curves, inherited)) return rc;
  for (GObj* m : others)
    if (int32_t rc = writeOther(m)) return rc;
  for (GObj* c : clumps) {
    print("Exporting Clump\n");
    int32_t flags = inherited & kEpsColourSet;
    if (!flags) {
      const int32_t colour = colourOf(c);
      if (colour <= 6) {
        putColour(colour, true);
        putColour(colour, false);
        flags = kEpsColourSet;
      }
    }
    if (int32_t rc = epsWriteObjects(membersOf(c), flags)) return rc;
  }
  return 0;
}

// --- The file ---------------------------------------------------------------------------

// An arc's box: its ends and the points where a coordinate is extreme. The
// arc class's envelope also samples the arc every hundredth of its sweep,
// which cannot widen the box (the extremes bound every point between them)
// but was a third of an export's time; it holds the centre when the control
// points are shown, which draw nothing here; and the pen allowance it adds
// to all three coordinates cancels in the corners' x - z and y - z. False
// leaves an arc without a plane to the class.
bool arcEnvelope(GObj* obj, double* box) {
  if (!isA(obj, "arc")) return false;
  const auto* arc = reinterpret_cast<const ArcObj*>(obj);
  double c[3], s[3], e[3], n[3];
  arcData(arc, c, s, e, n, nullptr, nullptr);
  double sweep = 0;
  const bool degenerate = arcInfo(arc, c, nullptr, nullptr, &sweep) != 0;
  for (int32_t k = 0; k < 3; ++k) {
    box[k] = std::min(s[k], e[k]);
    box[3 + k] = std::max(s[k], e[k]);
  }
  if (!degenerate) {
    if (!(std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1) < 1e-9)) return false;
    // The arc turns from x toward y, its sweep a fraction of a turn.
    const double x[3] = {s[0] - c[0], s[1] - c[1], s[2] - c[2]};
    const double y[3] = {n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]};
    const double turns = std::fabs(sweep);
    for (int32_t k = 0; k < 3; ++k) {
      if (x[k] == 0 && y[k] == 0) continue;
      // Coordinate k is greatest at phi and least half a turn on.
      const double phi = std::atan2(y[k], x[k]) / kTwoPi, reach = std::hypot(x[k], y[k]);
      for (const double turn : {phi, phi + 0.5}) {
        if (turn - std::floor(turn) > turns) continue;
        const double v = turn == phi ? c[k] + reach : c[k] - reach;
        box[k] = std::min(box[k], v);
        box[3 + k] = std::max(box[3 + k], v);
      }
    }
  }
  return true;
}

std::string escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The selection's members, and its layers in order of first use with the
// members of each.
struct Layers {
  std::vector<std::string> names;
  std::vector<std::vector<GObj*>> members;
};

int32_t writeBody(const std::vector<GObj*>& members, const Layers& layers) {
  void* sheet = nullptr;
  double bounds[4], scale = 1;
  if (aCurSheet(&sheet) != 0 || !sheet || vwGetPlotLimits(bounds, &scale) != 0) return kEpsNoSheet;
  w->s = scale * (w->metric ? kPointsPerMm : 72);

  put("%!PS-Adobe-3.0 EPSF-3.0\n");
  put("%%Creator: Pelmor Tarvin 99 EPSF I/F\n");
  int32_t now = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
  uiSecs(&now);
  uiSecsToDate(now, &year, &month, &day, &hour, &minute, &second, &weekday);
  put("%%CreationDate: (" + std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + ") (" +
      std::to_string(hour) + ":" + std::to_string(minute) + ")\n");
  double lo[2] = {1e15, 1e15}, hi[2] = {-1e15, -1e15};
  for (GObj* m : members) {
    double box[6] = {};
    if (!arcEnvelope(m, box) && objEnvelope(m, box) != 0) continue;
    for (const double* corner : {box, box + 3})
      for (int32_t k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], corner[k] - corner[2]);
        hi[k] = std::max(hi[k], corner[k] - corner[2]);
      }
  }
  // Strokes are drawn with PostScript's default width of one point: the
  // box holds their edges, half a point beyond the curves.
  const double b[4] = {lo[0] * w->s - kHalfStroke, lo[1] * w->s - kHalfStroke, hi[0] * w->s + kHalfStroke,
                       hi[1] * w->s + kHalfStroke};
  put("%%BoundingBox: " + num(std::floor(b[0])) + " " + num(std::floor(b[1])) + " " + num(std::ceil(b[2])) + " " +
      num(std::ceil(b[3])) + "\n");
  put("%%HiResBoundingBox: " + num(b[0]) + " " + num(b[1]) + " " + num(b[2]) + " " + num(b[3]) + "\n");
  writeTemplateSection();
  const int32_t count = static_cast<int32_t>(layers.names.size());
  print("num = %d\n", count);
  put("%AI5_NumLayers: " + std::to_string(count) + "\n");
  put("%AI5_OpenViewLayers: " + std::string(layers.names.size(), '7') + "\n");
  writeTemplateSection();

  int32_t result = kEpsWritten;
  for (size_t i = 0; i < layers.names.size(); ++i) {
    const std::string& layer = layers.names[i];
    const std::vector<GObj*>& group = layers.members[i];
    if (group.empty()) break;
    put("1 1 1 1 0 0 0 79 128 255 Lb\n");
    put("(" + escaped(layer) + ") Ln\n");
    if (const int32_t rc = epsWriteObjects(group, 0)) {
      print("EPS export: layer %s: a %s could not be written (error %d)\n", layer.c_str(), w->failedClass.c_str(), rc);
      result = kEpsObjectFailed;
      break;
    }
    put("LB\n");
    if (w->internalError) break;
  }
  if (result == kEpsWritten) writeTemplateSection();
  return result;
}

}  // namespace

void epsFormatG(double v, char* out, size_t size) {
  if (size > kFormatGMax) formatG(v, out);
  else libraryG(v, out, size);
}

namespace {

// Sets up one export's state and, however the export ends (the program may
// abandon it through our frames when memory runs out), closes what it
// opened and removes a file left unfinished.
struct Session {
  Writer state;
  const char* path;
  int32_t length;
  bool finished = false;
  Session(const char* p, int32_t n) : path(p), length(n) { w = &state; }
  ~Session() {
    if (state.templateFile) std::fclose(state.templateFile);
    if (state.out) {
      std::fclose(state.out);
      int32_t err = 0;
      if (!finished) uiDeleteFile(path, length, &err);
    }
    w = nullptr;
  }
};

}  // namespace

int32_t epsExport(const char* path, int32_t length, void* selection, uint32_t option) {
  Session session(path, length);
  w->option = option;
  std::vector<GObj*> members;
  if (!selection || !isA(static_cast<GObj*>(selection), "group") ||
      !epsGroupMembers(static_cast<const Group*>(selection), &members))
    return kEpsNothingToExport;
  if (std::none_of(members.begin(), members.end(), exportable)) return kEpsNothingToExport;
  // Each member's layer is read once: a layer's group is gathered here.
  Layers layers;
  for (GObj* m : members) {
    std::string name = layerOf(m);
    const auto at = std::find(layers.names.begin(), layers.names.end(), name);
    if (at == layers.names.end()) {
      layers.names.push_back(std::move(name));
      layers.members.push_back({m});
    } else {
      layers.members[static_cast<size_t>(at - layers.names.begin())].push_back(m);
    }
  }

  int32_t err = 0;
  uiDeleteFile(path, length, &err);
  err = 0;
  uiCreateFile(path, length, "EPSF", 4, "PELM", 4, &err);
  int32_t result = kEpsWritten;
  if (err != 0 && err != 17) result = kEpsCannotCreate;
  if (result == kEpsWritten) {
    w->out = mi_fopen(path, length, "w");
    if (!w->out) result = kEpsCannotOpen;
  }
  if (result == kEpsWritten) {
    int32_t metric = 0;
    aGetMM(&metric);
    w->metric = metric != 0;
    result = writeBody(members, layers);
    flushPending();
    if (std::fflush(w->out) != 0) w->writeError = true;
    if (result == kEpsWritten && (w->writeError || w->internalError)) result = kEpsWriteFault;
    const int closed = std::fclose(w->out);
    w->out = nullptr;
    if (closed != 0 && result == kEpsWritten) result = kEpsWriteFault;
  }
  session.finished = true;
  if (result >= kEpsCannotCreate) uiDeleteFile(path, length, &err);
  return result;
}

int32_t epsWriteCallback(const char* path, int32_t length, uint32_t option, void* selection) {
  char* cpath = nullptr;
  feCString(&cpath, path, length);
  dpShowSpin();
  struct Release {
    char** cpath;
    ~Release() {
      dpHideSpin();
      uFree(cpath);
    }
  } release{&cpath};
  return epsExport(path, std::max(length, 0), selection, option) == kEpsWritten ? 0 : 1;
}

extern "C" int32_t initEPSEXPORT() { return xlateLoad(",EPS,*.eps,EPSF", epsWriteCallback, 0); }
