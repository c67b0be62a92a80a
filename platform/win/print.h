// Printing: the print and print set-up dialog, the printer set-up blocks it
// hands out, and the one printer there is, "PDF file": a 300-dpi raster of
// the whole page, written as one image page of a PDF per printed page.
//
// The blocks are movable global memory in the byte layouts documents store:
// DEVMODEA of 156 bytes and DEVNAMES (four 16-bit offsets, then the texts),
// little-endian, read and written by the encode and decode functions below.
//
// The PDF goes to a temporary sibling created exclusively in
// $PLATFORM_PRINT_DIR (default ~/Documents, else ~), renamed at EndDoc after
// the document name without replacing a file; no pages, no file. With
// PLATFORM_LP_QUEUE set it is then handed to `lp -d QUEUE FILE`.
// PLATFORM_PRINTER_DEVICE replaces the "windows" "device" profile value
// ("PDF file,pdf,FILE:"); set empty, there is no printer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/commdlg.h"
#include "platform/win/gdi.h"
#include "platform/win/kernel.h"

// ---- The print dialog -------------------------------------------------------------
constexpr DWORD PD_ALLPAGES = 0x0;
constexpr DWORD PD_SELECTION = 0x1;
constexpr DWORD PD_PAGENUMS = 0x2;
constexpr DWORD PD_NOSELECTION = 0x4;
constexpr DWORD PD_NOPAGENUMS = 0x8;
constexpr DWORD PD_PRINTSETUP = 0x40;
constexpr DWORD PD_NOWARNING = 0x80;
constexpr DWORD PD_RETURNDC = 0x100;
constexpr DWORD PD_RETURNIC = 0x200;
constexpr DWORD PD_RETURNDEFAULT = 0x400;

constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
constexpr DWORD CDERR_MEMLOCKFAILURE = 0x000A;
constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
constexpr DWORD PDERR_NODEFAULTPRN = 0x100C;

struct PRINTDLGA {
  DWORD lStructSize = sizeof(PRINTDLGA);
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags = 0;
  WORD nFromPage = 0;
  WORD nToPage = 0;
  WORD nMinPage = 0;
  WORD nMaxPage = 0;
  WORD nCopies = 0;
  HINSTANCE hInstance;
  LPARAM lCustData = 0;
  void* lpfnPrintHook = nullptr;  // not supported
  void* lpfnSetupHook = nullptr;  // not supported
  LPCSTR lpPrintTemplateName = nullptr;
  LPCSTR lpSetupTemplateName = nullptr;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};

// Headless the dialog takes the next queued answer: "print copies=N from=A
// to=B paper=letter|a4 orientation=portrait|landscape" (any of the words),
// or "cancel"; none queued cancels it. Its transcript entry is kind "print"
// with the flags it was shown with, titled "Print" or "Print Setup". FALSE
// after a cancel (CommDlgExtendedError 0) or a failure (its code).
PLATFORM_API BOOL PrintDlgA(PRINTDLGA* pd);

// Not a Windows call: where the file printer's last document went, so that
// the user can be told. The path of the PDF EndDoc placed, or empty when the
// last document wrote none; *error is the system's error number when writing
// or placing it failed, else 0. A new StartDocA clears both.
PLATFORM_API std::string LastPrintedFile(int* error);

// ---- Printer set-up blocks ---------------------------------------------------------
constexpr size_t kDevModeSize = 156;
constexpr WORD DM_SPECVERSION = 0x0401;
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_A4 = 9;
constexpr WORD DN_DEFAULTPRN = 0x0001;

// In memory; the stored form is the encoded 156 bytes.
struct DEVMODEA {
  char dmDeviceName[32] = {};
  WORD dmSpecVersion = DM_SPECVERSION;
  WORD dmDriverVersion = 0;
  WORD dmSize = kDevModeSize;
  WORD dmDriverExtra = 0;
  DWORD dmFields = 0;
  short dmOrientation = 0;
  short dmPaperSize = 0;
  short dmPaperLength = 0;
  short dmPaperWidth = 0;
  short dmScale = 0;
  short dmCopies = 0;
  short dmDefaultSource = 0;
  short dmPrintQuality = 0;
  short dmColor = 0;
  short dmDuplex = 0;
  short dmYResolution = 0;
  short dmTTOption = 0;
  short dmCollate = 0;
  char dmFormName[32] = {};
  WORD dmLogPixels = 0;
  DWORD dmBitsPerPel = 0;
  DWORD dmPelsWidth = 0;
  DWORD dmPelsHeight = 0;
  DWORD dmDisplayFlags = 0;
  DWORD dmDisplayFrequency = 0;
  DWORD dmICMMethod = 0;
  DWORD dmICMIntent = 0;
  DWORD dmMediaType = 0;
  DWORD dmDitherType = 0;
  DWORD dmReserved1 = 0;
  DWORD dmReserved2 = 0;
  DWORD dmPanningWidth = 0;
  DWORD dmPanningHeight = 0;
};

// The header of a DEVNAMES block: byte offsets of the driver, device and
// output names from the block's start.
struct DEVNAMES {
  WORD wDriverOffset = 0;
  WORD wDeviceOffset = 0;
  WORD wOutputOffset = 0;
  WORD wDefault = 0;
};

// ---- The file printer ---------------------------------------------------------------
struct DOCINFOA {
  int cbSize = sizeof(DOCINFOA);
  LPCSTR lpszDocName = nullptr;
  LPCSTR lpszOutput = nullptr;  // must be null: the file printer names its file
  LPCSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};
constexpr int SP_ERROR = -1;

// Device "PDF file" only (driver null or "pdf", output ignored); the set-up
// chooses paper and orientation; a DEVMODE of another device fails.
PLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
// The same metrics without pages to draw on.
PLATFORM_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
// A job number above 0, or SP_ERROR (the folder cannot take the file, a job
// is already open, not a printer's DC).
PLATFORM_API int StartDocA(HDC hdc, const DOCINFOA* info);
// Each: above 0, or SP_ERROR outside a job (or a page for EndPage).
PLATFORM_API int StartPage(HDC hdc);
PLATFORM_API int EndPage(HDC hdc);
PLATFORM_API int EndDoc(HDC hdc);
PLATFORM_API int AbortDoc(HDC hdc);

namespace platform {

// Encodes the record as its 156 stored bytes.
void encodeDevMode(const DEVMODEA& mode, std::span<uint8_t, kDevModeSize> out);
// Decodes 156 or more bytes (a driver's extra bytes follow); nothing for a
// shorter block.
std::optional<DEVMODEA> decodeDevMode(std::span<const uint8_t> bytes);

struct DevNamesText {
  std::string driver, device, output;
  WORD wDefault = 0;
};
// The block: the header, then the three texts each with its NUL.
std::vector<uint8_t> encodeDevNames(const DevNamesText& names);
// Nothing unless the header fits and every offset and its NUL lie inside.
std::optional<DevNamesText> decodeDevNames(std::span<const uint8_t> bytes);

// The file printer's page in pixels at its 300 dpi for a paper size
// (DMPAPER_LETTER or DMPAPER_A4) and orientation; nothing for other papers.
std::optional<SIZE> printerPageSize(short paper, short orientation);
constexpr int kPrinterDpi = 300;
constexpr const char* kPrinterDevice = "PDF file";
constexpr const char* kPrinterDriver = "pdf";
constexpr const char* kPrinterPort = "FILE:";

}  // namespace platform
