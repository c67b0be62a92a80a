/*
 * Keeps one file-local record of the printing state that the setters write and the getters read
 * back; the banner pointer handed out lasts only until the banner is next set or reset.
 */
#include "view/vwprint.h"

#include <string>

namespace {

struct PrintState {
  int32_t word = 0;
  std::string banner;
  VwPrintPageProc pageProc = nullptr;
};
PrintState st;

}  // namespace

int32_t vwIsPrinting() { return st.word; }
const char* vwPrintBanner() { return st.banner.empty() ? nullptr : st.banner.c_str(); }
VwPrintPageProc vwPrintPageProc() { return st.pageProc; }
void vwPrintReset() { st = PrintState{}; }

void vwSetPrinting(int32_t value) { st.word = value; }
void vwSetPrintBanner(const char* text) { st.banner = text ? text : ""; }
void vwSetPrintPageProc(VwPrintPageProc proc) { st.pageProc = proc; }
