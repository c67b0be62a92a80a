// USER services of the platform layer: window classes, windows, the message
// queue, painting, input, timers, system metrics and message boxes.
// Our own declarations; the numeric values are the documented Windows ones.
#pragma once

#include "platform/win/types.h"

// ---------------------------------------------------------------------------
// Messages

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
// A window procedure gets wParam and lParam with types that depend on the message number, so a
// handler has to cast them according to its own case. Both are 64 bits wide here, and a pointer
// fits whole in lParam.
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_NCCREATE = 0x0081;
// As on Windows this is the last message a window receives, after WM_DESTROY, so per-window data
// reached through GWLP_USERDATA is freed here and not earlier.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
// The non-client mouse messages run in the same order as the client ones, 0x0160 lower: 0x00A1 +
// 0x0160 = 0x0201, WM_LBUTTONDOWN. They lie outside the WM_MOUSEFIRST to WM_MOUSELAST range, so a
// filter on that range misses them.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
// Same number as WM_KEYDOWN, so a switch cannot have both as case labels. It is the lower bound of
// the keyboard range, for use as filterMin of GetMessageA and PeekMessageA with WM_KEYLAST as
// filterMax.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
// The seven colour messages from here to WM_CTLCOLORSTATIC are consecutive, 0x0132 to 0x0138, so
// one range test catches them. WM_CTLCOLOR (0x0019) stands apart and needs its own case.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
// Equal to WM_MOUSEWHEEL, so the range 0x0200 to 0x020A takes in the wheel as well as moves and
// buttons. A mouse message added above the wheel would need this bound raised too.
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
// Private messages of a window class are numbered from here up to 0x7FFF, and those of an
// application from WM_APP. A class that picks numbers below 0x0400 would collide with the system
// messages above.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// ---------------------------------------------------------------------------
// Window and class styles

constexpr DWORD WS_OVERLAPPED = 0x00000000;
// This is bit 31, so a popup's style turns negative once stored in a LONG, as in CREATESTRUCTA or
// the result of GetWindowLongA. Test it with a mask and not by comparing signed values.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, not one: WS_BORDER | WS_DLGFRAME = 0x00C00000. A caption test must be (style &
// WS_CAPTION) == WS_CAPTION, since a window with just WS_BORDER also gives a non-zero result.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The bit means a caption
// button on a framed window and dialog navigation on a control, so look at WS_CHILD or the
// window's role before reading it.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Zero, like WS_OVERLAPPED, so masking with it can never succeed. An overlapped window is
// recognised by having neither WS_POPUP nor WS_CHILD.
constexpr DWORD WS_TILED = WS_OVERLAPPED;
constexpr DWORD WS_ICONIC = WS_MINIMIZE;
constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
// Adds up to 0x00CF0000: 0x00C00000 for the caption, then 0x00080000, 0x00040000, 0x00020000 and
// 0x00010000. WS_VISIBLE is not part of it, so the creator adds it or calls ShowWindow.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Comes to 0x80880000. WS_DLGFRAME is absent, so there is no caption until WS_CAPTION is added,
// even though WS_SYSMENU is set.
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended styles form a separate word whose bits reuse the values of ordinary styles:
// WS_EX_APPWINDOW is 0x00040000, the same as WS_THICKFRAME. Both words are DWORD, so the compiler
// does not notice when one is passed for the other.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_MDICHILD = 0x00000040;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// The literal does not fit a signed int, hence the cast, which gives -2147483648. It is a mark and
// not a coordinate: compare against it before doing arithmetic, because adding a negative offset
// would overflow.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Get/SetWindowLongPtrA indexes.
constexpr int GWLP_WNDPROC = -4;
// The predefined indexes are negative because, as on Windows, indexes from 0 up address the extra
// bytes a class reserves with cbWndExtra.
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_WNDPROC = GWLP_WNDPROC;
constexpr int GWL_ID = GWLP_ID;
constexpr int GWL_USERDATA = GWLP_USERDATA;

// Get/SetClassLongPtrA indexes.
constexpr int GCLP_MENUNAME = -8;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HICON = -14;
// Class indexes reuse window index numbers: -16 is GWL_STYLE for a window and GCLP_HMODULE for a
// class, and -8, -12 and -20 are shared as well. Both are plain ints, so use GCL names with the
// ClassLong calls and GWL names with the WindowLong calls.
constexpr int GCLP_HMODULE = -16;
constexpr int GCL_CBWNDEXTRA = -18;
constexpr int GCL_CBCLSEXTRA = -20;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;

// The SW values are a list from 0 to 10 and not flags. Joining them gives another command:
// SW_SHOWNORMAL | SW_SHOWMINIMIZED is 3, which is SW_SHOWMAXIMIZED.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Several of these flags switch a part of SetWindowPos off, so flags of 0 asks for move, resize
// and restack at once. To move alone, pass SWP_NOSIZE | SWP_NOZORDER (0x0005); cx, cy and the
// insert-after window are then ignored.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Needed, as on Windows, after a frame style is changed through SetWindowLongPtrA, so that the
// client area is worked out anew. With no move, size or restacking the flags are 0x0001 | 0x0002 |
// 0x0004 | 0x0020 = 0x0027.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;

// Z-order sentinels: valid where SetWindowPos takes an insert-after window.
inline constexpr HWND HWND_TOP{0u};
// Cannot be mistaken for a real window: handles carry a generation in bits 16-23 that is never 0,
// and here those bits are 0. HWND_TOP above equals the null handle, so a test for null does not
// tell "top" from "no window given".
inline constexpr HWND HWND_BOTTOM{1u};
// This and HWND_NOTOPMOST have bit 31 set, which the handle layout (slot, generation and kind in
// bits 0-30) leaves unused, so neither can equal a live window. They are -1 and -2 when read as
// signed values.
inline constexpr HWND HWND_TOPMOST{0xFFFFFFFFu};
inline constexpr HWND HWND_NOTOPMOST{0xFFFFFFFEu};

// Arrives as wParam of WM_SIZE, with the new client size packed in lParam: 640 by 480 is
// MAKELPARAM(640, 480) = 0x01E00280. A minimised window reports no useful size, so layout code
// checks this value first.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// Compare LOWORD(wParam) of WM_ACTIVATE and not the whole wParam, because the high word holds the
// minimised state.
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

constexpr int MA_ACTIVATE = 1;
constexpr int MA_ACTIVATEANDEAT = 2;
constexpr int MA_NOACTIVATE = 3;
constexpr int MA_NOACTIVATEANDEAT = 4;

// The codes leave their low four bits 0, and on Windows those bits of the WM_SYSCOMMAND wParam are
// used internally. Mask first: 0xF001 & 0xFFF0 = 0xF000, SC_SIZE.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_MOUSEMENU = 0xF090;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_RESTORE = 0xF120;

// Hit-test codes.
constexpr int HTERROR = -2;
// Hit-test results can be negative, so keep them in a signed type. In an unsigned 64-bit WPARAM,
// -1 becomes 0xFFFFFFFFFFFFFFFF and must be cast back to int before it is compared.
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTGROWBOX = 4;
constexpr int HTMENU = 5;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
// The eight sizing edges and corners are consecutive, 10 to 17, so HTLEFT <= code && code <=
// HTBOTTOMRIGHT recognises them. HTBORDER (18) lies just outside, being the edge of a window that
// cannot be sized.
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
constexpr int HTBORDER = 18;
constexpr int HTCLOSE = 20;

// ---------------------------------------------------------------------------
// Queue, input and keys

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// These are mask bits from a mouse message's wParam, not key codes. Left and right happen to match
// their VK numbers, but VK_MBUTTON is 0x04, which as a mask means MK_SHIFT.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// One wheel notch. The distance is the signed high word of the WM_MOUSEWHEEL wParam, while HIWORD
// returns an unsigned WORD: a notch of -120 reads as 65416 until it is cast to SHORT. Smaller
// steps may arrive, so add them up before dividing.
constexpr int WHEEL_DELTA = 120;

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
// The Alt key. Keys pressed while it is held come as WM_SYSKEYDOWN instead of WM_KEYDOWN, so a
// shortcut with Alt has to be handled in that case.
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// Digit and letter keys have no constants, because their codes are the ASCII characters '0' to '9'
// and 'A' to 'Z'. Numpad digits count up from here: VK_NUMPAD0 + 5 = 0x65 is the 5 key.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
// Function keys are consecutive, so key n is VK_F1 + n - 1: for F12, 0x70 + 11 = 0x7B.
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
// The sided codes are for asking GetKeyState or GetAsyncKeyState about one side. As on Windows,
// key messages carry VK_SHIFT, VK_CONTROL or VK_MENU for either side.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// Which character the numbered OEM keys produce depends on the keyboard layout, so text is taken
// from WM_CHAR and not derived from these codes.
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

// ---------------------------------------------------------------------------
// Message boxes

constexpr UINT MB_OK = 0x00000000;
// The button sets are numbers in the low four bits and not flags: MB_OKCANCEL |
// MB_ABORTRETRYIGNORE is 3, which is MB_YESNOCANCEL. Pick one, then add an icon, a default button
// and a modality.
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
// The icon is also a number within its own four bits: MB_ICONHAND | MB_ICONQUESTION gives 0x30,
// MB_ICONEXCLAMATION.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
// The three masks split a type into its parts. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is
// 0x124: the type mask yields 4, the icon mask 0x20 and the default-button mask 0x100. Compare the
// masked value with ==, since the parts are not single bits.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;

// Button ids start at 1, which leaves 0 free for a message box that could not be shown. They also
// serve as command ids of dialog buttons, so a dialog's own controls should not reuse 1 to 7.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---------------------------------------------------------------------------
// System metrics, colours, cursors and icons

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMENUSIZE = 54;
constexpr int SM_CYMENUSIZE = 55;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_MOUSEWHEELPRESENT = 75;
// Covers the desktop of all monitors together, while SM_CXSCREEN and SM_CYSCREEN measure the
// primary one; with a single monitor they agree.
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
constexpr int SM_CYSIZEFRAME = SM_CYFRAME;

// The value argument of SystemParametersInfoA must point to a RECT for this action. It is declared
// as LPVOID, so the compiler accepts a pointer to anything else.
constexpr UINT SPI_GETWORKAREA = 0x0030;

// This index is 0, which is why WNDCLASSA::hbrBackground stores COLOR_x + 1: without the offset
// the scroll bar colour would look like no brush at all.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 is skipped. A table indexed by these constants needs 31 entries (0 to 30) although 30
// distinct colours are named.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

// System cursor and icon ids, passed as MAKEINTRESOURCEA names with a NULL
// instance.
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
// The number is stored as the pointer value itself (32513 is 0x7F01), so it must not be read as a
// string; IS_INTRESOURCE detects it because the bits above the low word are 0. The cast from an
// integer cannot be a constant expression, hence inline const and not constexpr.
inline const LPCSTR IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const LPCSTR IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const LPCSTR IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const LPCSTR IDC_SIZE = MAKEINTRESOURCEA(32640);
inline const LPCSTR IDC_ICON = MAKEINTRESOURCEA(32641);
inline const LPCSTR IDC_SIZENWSE = MAKEINTRESOURCEA(32642);
inline const LPCSTR IDC_SIZENESW = MAKEINTRESOURCEA(32643);
inline const LPCSTR IDC_SIZEWE = MAKEINTRESOURCEA(32644);
inline const LPCSTR IDC_SIZENS = MAKEINTRESOURCEA(32645);
inline const LPCSTR IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const LPCSTR IDC_NO = MAKEINTRESOURCEA(32648);
inline const LPCSTR IDC_HAND = MAKEINTRESOURCEA(32649);
inline const LPCSTR IDC_APPSTARTING = MAKEINTRESOURCEA(32650);
inline const LPCSTR IDC_HELP = MAKEINTRESOURCEA(32651);

// Icon ids overlap cursor ids: 32512 is also IDC_ARROW. The loader chosen, LoadIconA or
// LoadCursorA, decides which is meant, and since HCURSOR is the same type as HICON a mix-up still
// compiles.
inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDI_HAND = MAKEINTRESOURCEA(32513);
inline const LPCSTR IDI_QUESTION = MAKEINTRESOURCEA(32514);
inline const LPCSTR IDI_EXCLAMATION = MAKEINTRESOURCEA(32515);
inline const LPCSTR IDI_ASTERISK = MAKEINTRESOURCEA(32516);
inline const LPCSTR IDI_WINLOGO = MAKEINTRESOURCEA(32517);
// The alias copies the pointer of IDI_HAND, so it must stay below that definition.
inline const LPCSTR IDI_ERROR = IDI_HAND;
inline const LPCSTR IDI_WARNING = IDI_EXCLAMATION;
inline const LPCSTR IDI_INFORMATION = IDI_ASTERISK;

// ---------------------------------------------------------------------------
// Menus

constexpr UINT MF_INSERT = 0x0000;
// This and the other zero flags cannot be tested with &. By command means that MF_BYPOSITION is
// absent, enabled that MF_GRAYED and MF_DISABLED are absent, and a string item that no bitmap,
// owner-draw or separator bit is set.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
// Changes the meaning of idOrPopup in the menu calls from a command id to a submenu handle. HMENU
// has no implicit conversion to an integer, so the caller passes its v field.
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_MOUSESELECT = 0x8000;

// The zero values are the defaults for their groups. Left alignment, for instance, is recognised
// by flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN) being 0, not by testing TPM_LEFTALIGN.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;

constexpr UINT MSGF_DIALOGBOX = 0;
constexpr UINT MSGF_MENU = 2;

// Owner drawing
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
// Not interchangeable with the menu flags: 0x0002 is grayed here but MF_DISABLED in a menu, where
// MF_GRAYED is 0x0001. Translate bit by bit; the checked bit, 0x0008, is the one both sets share.
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// MessageBeep sounds
constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Records

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// One queue entry, filled by GetMessageA or PeekMessageA and handed on to TranslateMessage and
// DispatchMessageA. The members without an initializer have types that zero themselves, so a plain
// MSG starts out as WM_NULL for no window.
struct MSG {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  // Cursor position in screen coordinates, whereas lParam of a client mouse message is relative to
  // the client area; ScreenToClient converts between them.
  POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  // Counted in bytes. A pointer slot takes 8, so two of them need 16 and are reached at indexes 0
  // and 8 with the LongPtr calls.
  int cbWndExtra = 0;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // The second form is written HBRUSH(COLOR_WINDOW + 1), which is 6. Its generation bits are 0, so
  // it cannot be confused with a real brush handle.
  HBRUSH hbrBackground;  // a brush, or COLOR_x + 1
  LPCSTR lpszMenuName = nullptr;
  LPCSTR lpszClassName = nullptr;
};

using PVOID = void*;

// The block WM_COPYDATA carries; lpData lives only for the call.
struct COPYDATASTRUCT {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  // A receiver that needs the bytes later copies cbData of them before it returns. For the same
  // reason the message is sent with SendMessageA and not posted.
  PVOID lpData = nullptr;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Holds the arguments of CreateWindowExA in exactly reverse order, from param to exStyle, and is
// what lParam of WM_NCCREATE and WM_CREATE points to. Height therefore comes before width and y
// before x, so set members by name and not by position.
struct CREATESTRUCTA {
  // The param argument of CreateWindowExA, unchanged. A window procedure usually takes its object
  // pointer from here in WM_NCCREATE and stores it under GWLP_USERDATA for later messages.
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// Filled by BeginPaint and given back to EndPaint, so the same record has to live through the
// whole paint and its hdc is not used afterwards.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase = FALSE;
  RECT rcPaint;
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
  BYTE rgbReserved[32] = {};
};

// lParam of WM_GETMINMAXINFO points to this record, already filled with defaults; a handler
// overwrites just the limits it cares about. On Windows the message can come before WM_NCCREATE,
// when GWLP_USERDATA is still 0.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// In WM_WINDOWPOSCHANGING the receiver may edit these values to alter the coming change; in
// WM_WINDOWPOSCHANGED they report it. Read x and y only without SWP_NOMOVE in flags, and cx and cy
// only without SWP_NOSIZE.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  // When wParam of WM_NCCALCSIZE is TRUE, the first rectangle comes in as the proposed window and
  // goes out as the client area; the other two hold the old window and the old client area. When
  // it is FALSE, lParam points to a single RECT instead.
  RECT rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  // An answer and not an input: the owner writes itemWidth and itemHeight while handling
  // WM_MEASUREITEM.
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  ULONG_PTR itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// hwndItem carries the menu's handle for ODT_MENU.
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  // For a menu, rebuild the handle as HMENU(hwndItem.v). Its kind bits still say menu, so window
  // calls do not recognise it as a window.
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// ---------------------------------------------------------------------------
// Functions

// Handles are one-field structs returned by value; only C++ calls these.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

// Classes
PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wc);
PLATFORM_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
PLATFORM_API int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
PLATFORM_API ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
// The change applies to the class and so reaches every window of it, not just the one passed in;
// use SetWindowLongPtrA for a single window.
PLATFORM_API ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);

// Windows
PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                  LPVOID param);
// Forwards to CreateWindowExA with an extended style of 0 and the rest in the same order. It is
// inline so that several source files can include this header without duplicate definitions.
inline HWND CreateWindowA(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(0, className, title, style, x, y, width, height, parent, menu, instance, param);
}
PLATFORM_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_API BOOL IsWindow(HWND hwnd);
PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd);
PLATFORM_API BOOL IsIconic(HWND hwnd);
PLATFORM_API BOOL IsZoomed(HWND hwnd);
PLATFORM_API LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// For subclassing: keep the old procedure that SetWindowLongPtrA returns for GWLP_WNDPROC and pass
// unhandled messages to it through this call, so the replaced behaviour is kept.
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// Returns 32 bits, which is enough for styles and ids but cuts a 64-bit procedure address or user
// pointer in half. Read those with GetWindowLongPtrA.
PLATFORM_API LONG GetWindowLongA(HWND hwnd, int index);
PLATFORM_API LONG SetWindowLongA(HWND hwnd, int index, LONG value);
PLATFORM_API HWND GetParent(HWND hwnd);
PLATFORM_API HWND GetWindow(HWND hwnd, UINT cmd);
PLATFORM_API HWND GetDesktopWindow();
PLATFORM_API HWND WindowFromPoint(POINT pt);
PLATFORM_API HWND FindWindowA(LPCSTR className, LPCSTR title);
PLATFORM_API BOOL ShowWindow(HWND hwnd, int cmd);
PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL BringWindowToTop(HWND hwnd);
PLATFORM_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
PLATFORM_API BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
PLATFORM_API BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
PLATFORM_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// size counts the terminating NUL, while GetWindowTextLengthA does not, so a buffer for the whole
// text needs that length plus 1.
PLATFORM_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
PLATFORM_API int GetWindowTextLengthA(HWND hwnd);
PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);
// A property holds a HANDLE, 32 bits wide here, so a pointer does not fit in it; keep pointers
// under GWLP_USERDATA or in extra window bytes.
PLATFORM_API BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE value);
PLATFORM_API HANDLE GetPropA(HWND hwnd, LPCSTR name);
PLATFORM_API HANDLE RemovePropA(HWND hwnd, LPCSTR name);

// Messages
PLATFORM_API BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Does not wait, unlike GetMessageA. Without PM_REMOVE the message stays queued, and a loop that
// forgets to take it sees the same one again.
PLATFORM_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Call it before DispatchMessageA: it turns key presses into queued WM_CHAR messages and leaves
// the MSG itself unchanged.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LRESULT DispatchMessageA(const MSG* msg);
PLATFORM_API LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so anything lParam points to must outlive the call; a
// local buffer needs SendMessageA, which waits for the result.
PLATFORM_API BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Leads to a WM_QUIT whose wParam is the exit code. GetMessageA returns 0 for it, which ends the
// usual message loop.
PLATFORM_API void PostQuitMessage(int exitCode);
// Packs two signed 16-bit screen coordinates. Unpack them with GET_X_LPARAM and GET_Y_LPARAM: an x
// of -5 is stored as 0xFFFB, which LOWORD would report as 65531.
PLATFORM_API DWORD GetMessagePos();
PLATFORM_API LONG GetMessageTime();
// The number is known only at run time, so it cannot be a case label; compare it with an if before
// the switch.
PLATFORM_API UINT RegisterWindowMessageA(LPCSTR name);

// Painting
PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_API BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
PLATFORM_API BOOL UpdateWindow(HWND hwnd);
PLATFORM_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Pairs with BeginPaint, which also clears the update region. A WM_PAINT handler that skips the
// pair leaves the region invalid and is sent WM_PAINT again.
PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
PLATFORM_API HDC GetDC(HWND hwnd);
PLATFORM_API HDC GetWindowDC(HWND hwnd);
// Each GetDC or GetWindowDC is matched by one call here with the same window; a DC from BeginPaint
// goes back through EndPaint instead.
PLATFORM_API int ReleaseDC(HWND hwnd, HDC hdc);
// The window a DC from GetDC, GetWindowDC or BeginPaint draws in; NULL for
// other DCs and those of windows since destroyed.
PLATFORM_API HWND WindowFromDC(HDC hdc);

// Focus, activation, capture, keys, cursor
PLATFORM_API HWND SetFocus(HWND hwnd);
PLATFORM_API HWND GetFocus();
PLATFORM_API HWND SetActiveWindow(HWND hwnd);
PLATFORM_API HWND GetActiveWindow();
PLATFORM_API BOOL SetForegroundWindow(HWND hwnd);
PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API HWND SetCapture(HWND hwnd);
PLATFORM_API BOOL ReleaseCapture();
PLATFORM_API HWND GetCapture();
// The top bit means the key is down, which makes the SHORT negative, so test < 0. The lowest bit
// is the toggle state, for example of VK_CAPITAL, and a plain non-zero test would mix the two.
PLATFORM_API SHORT GetKeyState(int vk);
PLATFORM_API SHORT GetAsyncKeyState(int vk);
PLATFORM_API BOOL GetCursorPos(LPPOINT pt);
PLATFORM_API BOOL SetCursorPos(int x, int y);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// Draws a loaded stock icon at (x, y); FALSE for any other handle.
PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor();
// A monochrome cursor from its AND and XOR planes (rows of (width + 15) / 16 * 2
// bytes, top row first, most significant bit leftmost): AND 1 XOR 0 shows the
// screen, AND 1 XOR 1 inverts it (shown black), AND 0 gives black or white.
PLATFORM_API HCURSOR CreateCursor(HINSTANCE instance, int xHotSpot, int yHotSpot, int width, int height,
                                  const void* andPlane, const void* xorPlane);
// Only cursors made by CreateCursor; system cursors are shared and stay.
PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);

// Timers and the clock
PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Wraps to 0 after 2^32 ms, about 49.7 days. Subtract as DWORD and compare the difference: from
// 0xFFFFFFF0 to 0x00000010 gives 0x20, 32 ms, whereas comparing the two times directly would fail.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API void Sleep(DWORD milliseconds);

// System values
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID value, UINT winIni);
PLATFORM_API DWORD GetSysColor(int index);
// GetSysColorBrush is GDI's (gdi.h): one stock brush per colour above.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
// Our own: TRUE when windows reach a display (X11), FALSE headless, where
// nobody sees them.
PLATFORM_API BOOL win_hasDisplay();
// Takes the wanted client rectangle and grows it in place to the window rectangle, so left and top
// can become negative. The size for CreateWindowExA is then right - left by bottom - top.
PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);

// Message boxes
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Menus
PLATFORM_API HMENU CreateMenu();
PLATFORM_API HMENU CreatePopupMenu();
PLATFORM_API BOOL DestroyMenu(HMENU menu);
PLATFORM_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
PLATFORM_API BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
PLATFORM_API BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR item);
PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu without destroying it, so the caller still owns it; DeleteMenu destroys the
// submenu along with the item.
PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_API DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
PLATFORM_API int GetMenuItemCount(HMENU menu);
PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
PLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// Width in the low word and height in the high word, to be read with LOWORD and HIWORD.
PLATFORM_API LONG GetMenuCheckMarkDimensions();
PLATFORM_API BOOL SetMenu(HWND hwnd, HMENU menu);
PLATFORM_API HMENU GetMenu(HWND hwnd);
PLATFORM_API BOOL DrawMenuBar(HWND hwnd);
PLATFORM_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);
PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                 const RECT* ignored);
PLATFORM_API BOOL MessageBeep(UINT type);

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include "platform/win/mdi.h"       // MDI declarations travel with USER
#include "platform/win/controls.h"  // and so do the control classes
