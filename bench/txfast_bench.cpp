// Typing into an edited text of 2 000 lines (a licence text Debian ships,
// GPL-3, repeated; left, right and centred paragraphs in turn) in the
// program's Arial 48 pixels high, where widths are whole pixels: 1 000
// keystrokes and 200 backspaces spread over the paragraphs, with the fast
// paths and with the relayout alone, against Pango laying out and drawing
// the edited paragraph again at the same width and pixel size. The
// counters are microseconds per keystroke; "fast/pango" below 1 meets the
// goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fe/exec.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/style.h"
#include "model/styleop.h"
#include "platform/win/gdi.h"
#include "text/font.h"
#include "text/txedit.h"
#include "text/txeditfast.h"
#include "text/txeditins.h"
#include "text/txlayout.h"
#include "text/txline.h"
#include "text/txpara.h"
#include "text/txpos.h"
#include "bench/bench_paths.h"

// After the program's headers: glib defines TRUE and FALSE as macros.
#include <pango/pangocairo.h>

namespace {

// The sizes must agree: 36 points is half an inch, which at 96 dpi gives the 48 of kPixelSize that
// Pango is set to.
constexpr double kDpi = 96, kBoxWidth = 6, kPoints = 36;
constexpr int kPixelSize = 48;
constexpr int kLines = 2000, kKeys = 1000, kBackspaces = 200;
constexpr const char* kLicence = "/usr/share/common-licenses/GPL-3";

// Joins the lines of a paragraph with single spaces, dropping their leading blanks. A line that is
// empty or holds only spaces and tabs ends the paragraph, and several in a row add no empty ones.
// A file that can't be opened gives an empty vector.
std::vector<std::string> paragraphs() {
  std::ifstream in(kLicence);
  std::vector<std::string> out;
  std::string para;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!para.empty()) out.push_back(para);
      para.clear();
      continue;
    }
    if (!para.empty()) para += ' ';
    para += line.substr(line.find_first_not_of(" \t"));
  }
  if (!para.empty()) out.push_back(para);
  return out;
}

struct World {
  HDC dc{};
  HBITMAP bmp{};
  int width = static_cast<int>(kBoxWidth * kDpi), height = 0;
  // Maps inches to pixels, with y negated because pixel rows count downwards.
  double out[16] = {kDpi, 0, 0, 0, 0, -kDpi, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<std::string> source = paragraphs();
  TextObj t{};
  Style* chr = nullptr;
  Style* align[3] = {};
  std::vector<TextPara*> paras;

  World() {
    // Both variables are set before the first start-up call, so that anything reading them during
    // start-up finds them.
    setenv("PLATFORM_BACKEND", "headless", 1);
    setenv("FONTCONFIG_FILE", benchBuildPath("program/fonts/fonts.conf").c_str(), 1);
    // An empty source must stop here: the filling loop below takes an index modulo source.size().
    if (source.empty() || feInitFresh() != 0) std::abort();
    gxInit();
    styleInit();
    fntConnectStyles();
    fntInit();
    ctmInit();
    txEditInit();
    chr = styleNew(kStyleChar);
    // Sizes are in inches: 36 / 72 = 0.5.
    chr->chr.size = static_cast<float>(kPoints / 72);
    int32_t index = -1;
    if (fntLoad("Arial", 11, &index) != 0) std::abort();
    chr->chr.font = static_cast<uint16_t>(index);
    styleRef(chr);
    for (int a = 0; a < 3; ++a) {
      // The index is the alignment code: 0 left, 1 right and 2 centred, the same reading that
      // Pango's redraw uses.
      align[a] = styleNew(kStylePara);
      align[a]->para.align = static_cast<int16_t>(a);
      // Six pixels of lead on a 48-pixel font make the 54 pixels a line that the filling loop
      // counts with.
      align[a]->para.lineLead = 6 / kDpi;
      styleRef(align[a]);
    }
    t.width = kBoxWidth;
    t.flags = kTxBox | kTxMeasureOnly;
    t.textStyle = styleNew(kStyleText);
    t.textStyle->text.leftMargin = t.textStyle->text.rightMargin = 10 / kDpi;
    styleRef(t.textStyle);
    ctmSetCurOut(out);
    // Paragraphs until the text holds the lines.
    for (size_t i = 0; t.height * kDpi < kLines * 54.0; ++i) {
      const std::string& s = source[i % source.size()];
      const TextRun run{chr, 0};
      paras.push_back(txCreatePara(&t, nullptr, align[i % 3], s.data(), static_cast<int32_t>(s.size()), &run, 1));
      // The loop tests t.height, which has to follow the added paragraphs. Laying out at every
      // fiftieth keeps it near enough without going over the whole growing text each time. The
      // target is 2000 * 54 = 108000 pixels, or 1125 inches.
      if (i % 50 == 49) txLayoutAll(&t, nullptr, nullptr);
    }
    // Takes in the paragraphs added since the last fiftieth, so that the height used next is
    // complete.
    txLayoutAll(&t, nullptr, nullptr);
    // The store covers the first pages; drawing beyond it is clipped.
    height = std::min(static_cast<int>(t.height * kDpi) + 200, 3000);
    dc = CreateCompatibleDC(HDC{});
    bmp = CreateBitmap(width, height, 1, 32, nullptr);
    SelectObject(dc, bmp);
    const double res[2] = {kDpi, -kDpi};
    const GxRect page{0, 0, width, height};
    gxPushPort(dc, res, &page);
    // Set again after the port is pushed, so that the layout and edits below work with this matrix
    // whatever the push left current.
    ctmSetCurOut(out);
    // Edited: the editor keeps the line cache and draws the changes.
    t.flags = static_cast<uint16_t>((t.flags & ~kTxMeasureOnly) | kTxCached | kTxEditDisplay);
    txEditState()->text = &t;
    txSetInsertMode(kTxInsertFast);
    // One layout under the new flags before any key is typed, so that the first timed keystroke
    // doesn't pay for the change of mode.
    txLayoutAll(&t, nullptr, nullptr);
  }

  // The caret at the middle of paragraph k's second word.
  void caretAt(int k) {
    TextPara* p = paras[static_cast<size_t>(k) % paras.size()];
    TxEditState* e = txEditState();
    e->caret = TxPos{};
    e->caret.para = p;
    // Counted in characters of the paragraph; one shorter than 6 gets the caret at its end.
    e->caret.at.start = std::min<int32_t>(p->length, 6);
    txPosPlace(&t, &e->caret);
    // Anchor and caret at the same place mean that nothing is selected, so a keystroke replaces no
    // text.
    e->anchor = e->caret;
  }

  // The keystrokes, a backspace after every fifth.
  void script(void (*each)(World&, int)) {
    // Steps of 37 paragraphs, wrapped by caretAt, keep successive keys apart: 0, 37, 74 and so on.
    // As 37 leaves 1 when divided by 3, the alignments also take turns until the index wraps.
    // Backspaces fall on k = 4, 9, up to 999, which is exactly the 200 of kBackspaces.
    for (int k = 0, backs = 0; k < kKeys; ++k) {
      caretAt(k * 37);
      txInsertChars(&t, "e", 1);
      if (k % 5 == 4 && backs < kBackspaces) {
        txDelete(&t);
        ++backs;
      }
      if (each) each(*this, k * 37);
    }
  }
};

// Keystrokes and backspaces the fast paths took.
int taken = 0;
// The program's own paths, one for each alignment, which the counting wrappers call through to.
TxFastPaths real[3];
// The table holds plain function pointers, which can carry no state, so the alignment is a
// template argument and each slot gets its own instance.
template <int A>
int32_t insertCounted(TextObj* t, TxPos* c, const char* s, int32_t n) {
  const int32_t done = real[A].insert(t, c, s, n);
  taken += done;
  return done;
}
template <int A>
int32_t eraseCounted(TextObj* t, TxPos* a, TxPos* b) {
  const int32_t done = real[A].erase(t, a, b);
  taken += done;
  return done;
}
void fastCounted() {
  // The reset must come before the copy. Without it a second call would save the wrappers
  // themselves in real, and insertCounted would then call itself without end.
  txFastPathsReset();
  for (int a = 0; a < 3; ++a) real[a] = txFastPaths[a];
  txFastPaths[0].insert = insertCounted<0>, txFastPaths[1].insert = insertCounted<1>;
  txFastPaths[2].insert = insertCounted<2>;
  txFastPaths[0].erase = eraseCounted<0>, txFastPaths[1].erase = eraseCounted<1>;
  txFastPaths[2].erase = eraseCounted<2>;
}

World& world() {
  static World w;
  return w;
}

// Pango's side: the edited paragraph laid out and drawn again.
struct Pango {
  cairo_surface_t* surface;
  cairo_t* cr;
  PangoLayout* layout;
  explicit Pango(const World& w) {
    // Tall enough for one paragraph, since redraw paints a single one from the top each time.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w.width, 800);
    cr = cairo_create(surface);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_NONE);
    PangoFontDescription* font = pango_font_description_from_string("Arial");
    pango_font_description_set_absolute_size(font, kPixelSize * PANGO_SCALE);
    layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
    pango_layout_set_font_description(layout, font);
    // The width is 576 - 20 = 556 pixels, which leaves out the two 10-pixel margins of the text
    // style; redraw starts at x = 10 for the same reason.
    pango_layout_set_width(layout, (w.width - 20) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pango and cairo keep their own copies of the description and the options, so both can be
    // freed here.
    pango_font_description_free(font);
    cairo_font_options_destroy(opts);
  }
  ~Pango() {
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void redraw(const TextPara* p) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    pango_layout_set_alignment(layout, static_cast<PangoAlignment>(p->paraStyle->para.align == 1   ? PANGO_ALIGN_RIGHT
                                                                   : p->paraStyle->para.align == 2 ? PANGO_ALIGN_CENTER
                                                                                                   : PANGO_ALIGN_LEFT));
    // Setting the text drops the lines Pango has cached, so each call lays the paragraph out
    // again.
    pango_layout_set_text(layout, p->text, p->length);
    cairo_move_to(cr, 10, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
  }
};

// Takes a bare function pointer, so only lambdas without captures can be passed. The world is
// fetched before the clock starts, which keeps its construction out of the time.
double seconds(void (*run)(World&)) {
  World& w = world();
  const auto t0 = std::chrono::steady_clock::now();
  run(w);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_TypingFastAgainstRelayoutAndPango(benchmark::State& state) {
  World& w = world();
  // Static so that the captureless lambda below can reach it; it is pointed at this call's object
  // before use.
  static Pango* pango = nullptr;
  Pango here(w);
  pango = &here;
  double fast = 0, relayout = 0, peer = 0;
  for (auto _ : state) {
    // The order matters: the counting wrappers are put in for the first script, refused for the
    // second so that the relayout does the work, and the program's own paths are restored at the
    // end. Both scripts edit the same text, so the second starts from what the first left.
    fastCounted();
    taken = 0;
    fast += seconds([](World& x) { x.script(nullptr); });
    txFastPathsRefuse();
    relayout += seconds([](World& x) { x.script(nullptr); });
    txFastPathsReset();
    peer += seconds([](World& x) {
      // The same paragraphs in the same order as the script, read as both scripts have left them.
      for (int k = 0; k < kKeys; ++k) pango->redraw(x.paras[static_cast<size_t>(k * 37) % x.paras.size()]);
    });
  }
  // Millions of keystrokes, so that seconds divided by n are microseconds a key: 0.05 s over 1000
  // keys is 0.05 / 0.001 = 50.
  const double n = static_cast<double>(state.iterations()) * kKeys / 1e6;
  state.counters["fast us/key"] = fast / n;
  state.counters["relayout us/key"] = relayout / n;
  state.counters["pango us/key"] = peer / n;
  state.counters["fast/pango"] = peer > 0 ? fast / peer : 0;
  state.counters["lines"] = kLines;
  state.counters["fast taken"] = taken;
}
// Held to one iteration because each leaves the text changed, and a further one would not start
// from the same text.
BENCHMARK(BM_TypingFastAgainstRelayoutAndPango)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
