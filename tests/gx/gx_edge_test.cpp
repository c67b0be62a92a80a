// The edge cases of the drawing layer in one table: each case starts from a
// fresh layer and describes what it observed in a line of text.
#include <functional>
#include <sstream>

#include "platform/testing.h"
#include "tests/platform/user_testing.h"
#include "tests/gx/gx_testing.h"

using namespace gxtest;

namespace {

std::string params() {
  std::ostringstream out;
  for (int code = 0; code < 5; ++code) {
    int32_t v = 0;
    gxGetParam(code, &v);
    out << (code ? " " : "") << v;
  }
  return out.str();
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : "; ") + s;
  return out;
}

int32_t face(const char* name) {
  for (int32_t i = 0; i < gxFaceCount(); ++i)
    if (std::string(gxFaceName(i)) == name) return i;
  return -1;
}

// A window at the screen's corner, the output window, with the left
// button pressed in it at `at` and the press taken.
HWND pressedWindow(const char* at) {
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "gxEdgeMouse";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "gxEdgeMouse", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, HWND{}, HMENU{},
                           HINSTANCE{}, nullptr);
  platform::testing::queueInput(std::string("move ") + at + "\ndown left");
  usertest::drain();
  gxSetWindow(h);
  return h;
}

// A press at 10, 10 taken and followed once, then `after` read the way a
// tracking loop reads input (its moves taken off); each dpFollowMouse after
// that, until one answers 0.
std::string followed(const char* after) {
  HWND h = pressedWindow("10 10");
  POINT p{};
  auto step = [&] {
    const int32_t held = dpFollowMouse(&p, false);
    return std::to_string(held) + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
  };
  std::string out = step();
  platform::testing::queueInput(after);
  MSG m;
  while (platform::testing::pendingInput() > 0)
    while (PeekMessageA(&m, HWND{}, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
  for (int i = 0; i < 4; ++i) {
    const std::string s = step();
    out += "; " + s;
    if (s[0] == '0') break;
  }
  gxSetWindow(HWND{});
  DestroyWindow(h);
  usertest::drain();
  return out;
}

struct EdgeCase {
  const char* name;
  std::function<std::string()> run;
  std::string expect;
};

const EdgeCase kCases[] = {
    {"33rd push restarts at the bottom",
     [] {
       for (int i = 1; i <= 33; ++i) {
         gxColorRaw(i);
         gxPushState();
       }
       gxColorRaw(100);
       gxPopState();
       std::string after = params();
       gxPopState();
       return joined(panics()) + " | " + after;
     },
     "gx state stack overflow; gx state stack underflow | 33 7 0 1 0"},
    {"mode 5 is stored as copy",
     [] {
       MemDc m(4, 4);
       PortOn port(m.dc);
       gxMode(kGxXor);
       gxMode(5);
       return params() + " rop " + std::to_string(GetROP2(m.dc));
     },
     "0 7 0 1 0 rop 13"},
    {"pen width in sixteenths",
     [] {
       std::string out;
       for (int w : {24, -24, 7, 8, -8, -7}) {
         gxPenWidth16(w);
         int32_t v;
         gxGetParam(3, &v);
         out += std::to_string(v) + " ";
       }
       return out;
     },
     "2 -2 0 1 -1 0 "},
    // Screen pens of fixed widths are negative; the device draws them one
    // pixel wide, and a metafile must say so, not hold a width of -2 that
    // readers take for a pen 65534 units wide.
    {"negative widths select a one-pixel pen, recorded as width 0",
     [] {
       HDC rec = CreateMetaFileA(nullptr);
       {
         PortOn port(rec);
         for (int w : {-24, -16, 0, 24}) {
           gxPenWidth16(w);
           gxMoveTo(POINT{0, 0});
           gxLineTo(POINT{10, 0});
         }
       }
       HMETAFILE meta = CloseMetaFile(rec);
       std::vector<uint8_t> bytes(GetMetaFileBitsEx(meta, 0, nullptr));
       GetMetaFileBitsEx(meta, static_cast<UINT>(bytes.size()), bytes.data());
       DeleteMetaFile(meta);
       std::string out = "pens";
       for (size_t at = 18; at + 6 <= bytes.size();) {
         const uint32_t words = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
         const int function = bytes[at + 4] | bytes[at + 5] << 8;
         if (words < 3 || at + 2 * words > bytes.size()) return out + " bad record";
         if (function == 0x02FA) out += " " + std::to_string(static_cast<int16_t>(bytes[at + 8] | bytes[at + 9] << 8));
         at += 2 * words;
       }
       // And on a bitmap -2 draws as 0 does.
       std::string lines;
       for (int w : {-24, 0}) {
         MemDc m(12, 5);
         PortOn port(m.dc);
         gxPenWidth16(w);
         gxMoveTo(POINT{1, 2});
         gxLineTo(POINT{10, 2});
         lines += " " + std::to_string(m.notColour(kWhite).size());
       }
       return out + " |" + lines;
     },
     "pens 1 0 2 | 10 10"},
    {"dot-scale level of ports",
     [] {
       std::string out;
       MemDc m(2, 2);
       for (double ppi : {600.0, 75.0, -75.0, 76.0, 150.0, 151.0, 1e9}) {
         PortOn port(m.dc, ppi);
         // A dotted line's spacing shows the level: 4 << level.
         MemDc line(400, 1);
         HDC saved = gxSetDC(line.dc);
         gxLineStyle(1);
         gxMoveTo(POINT{0, 0});
         gxLineTo(POINT{399, 0});
         gxSetDC(saved);
         int first = -1, second = -1;
         for (int x = 0; x < 400 && second < 0; ++x)
           if (line.at(x, 0) == kBlack) (first < 0 ? first : second) = x;
         out += std::to_string(second < 0 ? -1 : second - first) + " ";
       }
       return out;
     },
     "32 4 4 8 8 16 -1 "},
    {"marker at x = 0 or y = 0 draws nothing",
     [] {
       const uint8_t dot[1] = {0x80};
       gxAddMarker(0, 0, 1, 1, dot);
       MemDc m(4, 4);
       PortOn port(m.dc);
       gxDrawMarker(POINT{0, 2}, 0, -1);
       gxDrawMarker(POINT{2, 0}, 0, -1);
       std::string none = std::to_string(m.notColour(kWhite).size());
       gxDrawMarker(POINT{1, 1}, 0, -1);
       return none + " then " + std::to_string(m.notColour(kWhite).size());
     },
     "0 then 1"},
    {"verb 3 clears in copy mode and inverts in exclusive-or",
     [] {
       MemDc m(4, 1, RGB(255, 0, 0));
       PortOn port(m.dc);
       GxRect left{0, 0, 2, 1}, right{2, 0, 4, 1};
       gxRect(kGxRectFill, &left);
       gxMode(kGxXor);
       gxRect(kGxRectFill, &right);
       std::ostringstream out;
       out << std::hex << m.at(0, 0) << " " << m.at(3, 0);
       return out.str();
     },
     "ffffff ffff00"},
    {"unknown parameter code",
     [] {
       int32_t v = 42;
       return std::to_string(gxGetParam(9, &v)) + " " + std::to_string(v);
     },
     "-8193 42"},
    {"font spec face.12.b.n",
     [] {
       GxFont f{0, 9, kGxBold};
       std::string spec = "Liberation Serif.12.b.n";
       int32_t r = gxParseFontSpec(spec.data(), static_cast<int32_t>(spec.size()), &f);
       return std::to_string(r) + " " + std::to_string(f.face == face("Liberation Serif")) + " " +
              std::to_string(f.size) + " " + std::to_string(f.style);
     },
     "0 1 12 0"},
    {"\"ab\" after \"abc\" is rendered anew",
     [] {
       GxFont f{static_cast<int16_t>(face("Liberation Sans")), 14, 0};
       MemDc m(80, 30), fresh(80, 30);
       {
         PortOn port(m.dc);
         gxDrawCachedText(POINT{2, 22}, &f, "abc", 3);
         gxDrawCachedText(POINT{2, 22}, &f, "abc", 3);  // restored
         gxDrawCachedText(POINT{2, 22}, &f, "ab", 2);
       }
       gxExit();
       gxInit();
       PortOn port(fresh.dc);
       gxDrawCachedText(POINT{2, 22}, &f, "ab", 2);
       return std::string(m.pixels() == fresh.pixels() ? "same as a fresh ab" : "differs");
     },
     "same as a fresh ab"},
    {"a queued button-up ends the poll while the button is down",
     [] {
       HWND h = pressedWindow("40 50");
       POINT p{};
       std::string out = std::to_string(dpPollMouse(&p));
       PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(40, 50));
       out += " " + std::to_string(dpGetMouse(&p)) + " " + std::to_string(dpPollMouse(&p));
       out += " at " + std::to_string(p.x) + "," + std::to_string(p.y);
       gxSetWindow(HWND{});
       DestroyWindow(h);
       return out;
     },
     "1 1 0 at 40,50"},
    // A loop following a press, its last move read with the release: the
    // point where the button came up is held once more; a release where the
    // loop saw the pointer last adds nothing.
    {"a release read with the last move is followed to where the button came up",
     [] { return followed("move 40 50\nup left"); },
     "1 at 10,10; 1 at 40,50; 0 at 40,50"},
    {"a release where the loop last saw the pointer ends the loop at once", [] { return followed("up left"); },
     "1 at 10,10; 0 at 10,10"},
};

}  // namespace

TEST(GxEdgeCases, Table) {
  for (const EdgeCase& c : kCases) {
    GxLayer layer;
    EXPECT_EQ(c.run(), c.expect) << c.name;
  }
}
