// The file printer: device contexts for "PDF file" and its print jobs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/print_testing.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/gdi_internal.h"
#include "platform/src/pdf_writer.h"
#include "platform/src/print_internal.h"

// Implements the device contexts and document calls of the file printer, turning drawn pages into
// a PDF. CreateDCA gives a page context an entry in the jobs map; StartDocA opens a temporary file
// there, each StartPage and EndPage pair clears the context's surface and adds it to the PDF, and
// EndDoc finishes the file and moves it to its final name. AbortDoc or deleting the context
// discards the temporary file instead. The outcome of the last document and a log of calls are
// shared by all contexts.
extern char** environ;

namespace platform::print {
namespace {

struct Job {
  bool open = false;  // between StartDocA and EndDoc/AbortDoc
  bool inPage = false;
  std::string name;   // the file's base name, without ".pdf"
  // The temporary file is made in this same folder, so the final rename or link stays within one
  // file system.
  std::string dir;
  std::string temp;   // the sibling being written
  std::FILE* file = nullptr;
  pdf::Writer writer;
};

std::map<uint32_t, Job>& jobs() {
  static std::map<uint32_t, Job> j;
  return j;
}
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// Advances only when StartDocA succeeds, so job numbers are positive and a failed start uses none.
int nextJob = 1;

// What the last document came to: its placed file, or the error that stopped it.
struct Outcome {
  std::string path;
  int error = 0;
} outcome;

// Null for a context without a job, which includes information contexts, and for one that is no
// longer live.
Job* jobOf(HDC hdc) {
  auto it = jobs().find(hdc.v);
  return it == jobs().end() || !gdi::dcGet(hdc) ? nullptr : &it->second;
}

// Can be called again on a closed job: each resource is tested and then cleared. The temporary
// file goes unless temp was emptied first, as EndDoc does after placing it.
void closeJob(Job& job) {
  if (job.file) std::fclose(job.file);
  job.file = nullptr;
  if (!job.temp.empty()) ::unlink(job.temp.c_str());
  job.temp.clear();
  job.open = job.inPage = false;
}

void dcDeleted(HDC hdc) {
  auto it = jobs().find(hdc.v);
  if (it == jobs().end()) return;
  closeJob(it->second);  // a job left open is abandoned
  jobs().erase(it);
}

// Takes the PLATFORM_PRINT_DIR override first, then Documents under the home folder if that is a
// directory, then the home folder, and the current directory when HOME is unset or empty.
std::string printFolder() {
  if (const char* d = std::getenv("PLATFORM_PRINT_DIR"); d && *d) return d;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return ".";
  std::string docs = std::string(home) + "/Documents";
  struct stat st;
  return ::stat(docs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? docs : home;
}

// A file name from a document name: no separators or control characters,
// room left for " (n).pdf".
std::string fileBase(const char* docName) {
  // The longest suffix placeFile adds is " (999).pdf", 10 bytes, so 240 keeps the name within the
  // usual limit of 255.
  std::string out;
  for (const char* p = docName ? docName : ""; *p && out.size() < 240; ++p)
    out.push_back(*p == '/' || static_cast<unsigned char>(*p) < 0x20 ? '_' : *p);
  if (out.empty() || out == "." || out == "..") out = "Untitled";
  return out;
}

// Moves the finished file to its name without replacing one: the name, then
// "name (2)" and on.
bool placeFile(const Job& job, std::string* placed) {
  // With "report.pdf" taken the next try is "report (2).pdf". Letting the rename itself detect the
  // clash leaves no gap between a check and the move.
  for (int n = 1; n < 1000; ++n) {
    std::string path = job.dir + "/" + job.name + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
    if (::renameat2(AT_FDCWD, job.temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      *placed = path;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link cannot replace either.
    if (::link(job.temp.c_str(), path.c_str()) == 0) {
      ::unlink(job.temp.c_str());
      *placed = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  // EndDoc reports errno, so running out of numbers has to leave a meaningful value there.
  errno = EEXIST;
  return false;
}

// Hands the file to lp by argument vector; true when lp took it.
bool sendToQueue(const std::string& queue, const std::string& path) {
  // Logged before the start, so the entry appears even if lp cannot be run.
  calls().push_back("lp -d " + queue + " " + path);
  // No shell is involved, so blanks or quotes in the path stay within one argument.
  const char* argv[] = {"lp", "-d", queue.c_str(), path.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "lp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  // Blocks until lp exits; a signal arriving meanwhile only restarts the wait.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool isFilePrinter(LPCSTR driver, LPCSTR device, const DEVMODEA* mode) {
  if (!device || std::strcmp(device, kPrinterDevice) != 0) return false;
  // A null or empty driver name is accepted, since the device name already decides.
  if (driver && *driver && std::strcmp(driver, kPrinterDriver) != 0) return false;
  return !mode || std::strncmp(mode->dmDeviceName, kPrinterDevice, sizeof mode->dmDeviceName) == 0;
}

HDC createPrinterDc(LPCSTR driver, LPCSTR device, const DEVMODEA* mode, bool info) {
  if (!isFilePrinter(driver, device, mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HDC{};
  }
  short paper, orientation;
  pageOf(mode, &paper, &orientation);
  // The dereference holds because pageOf yields only papers that have a size.
  SIZE page = *printerPageSize(paper, orientation);
  // Information contexts get no entry in jobs, so StartDocA refuses them.
  if (info) return gdi::createPageInfoDc(page.cx, page.cy, kPrinterDpi, kPrinterDpi);
  HDC dc = gdi::createPageDc(page.cx, page.cy, kPrinterDpi, kPrinterDpi);
  if (!dc) return dc;
  // The static initializer installs the hook once, with the first page context, so that deleting a
  // context also drops its job.
  static const bool hooked = (gdi::setDcDeletedHook(dcDeleted), true);
  (void)hooked;
  jobs()[dc.v] = Job{};
  return dc;
}

}  // namespace
}  // namespace platform::print

namespace platform::testing {
const std::vector<std::string>& printCalls() { return print::calls(); }
void clearPrintCalls() { print::calls().clear(); }
}  // namespace platform::testing

using namespace platform;
using namespace platform::print;

PLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* mode) {
  return createPrinterDc(driver, device, mode, false);
}

PLATFORM_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* mode) {
  return createPrinterDc(driver, device, mode, true);
}

// Builds the new job aside and moves it into the map only when everything has opened, so a failed
// start leaves the context ready for another try. An explicit output file is refused.
PLATFORM_API int StartDocA(HDC hdc, const DOCINFOA* info) {
  Job* job = jobOf(hdc);
  if (!job || job->open || !info || info->lpszOutput) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  outcome = {};
  Job fresh;
  fresh.dir = printFolder();
  fresh.name = fileBase(info->lpszDocName);
  std::string temp = fresh.dir + "/.kxprint-XXXXXX";
  // Replaces the X characters in temp itself, which then holds the real name.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    outcome.error = errno;
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  ::fchmod(fd, 0644);
  // Recorded only once the file exists, because closeJob unlinks whatever is named here.
  fresh.temp = temp;
  fresh.file = ::fdopen(fd, "wb");
  // After a failed fdopen the descriptor is still ours to close; otherwise fclose does it.
  if (!fresh.file) ::close(fd);
  if (!fresh.file || !pdf::pdfBegin(fresh.writer, fresh.file)) {
    closeJob(fresh);
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  fresh.open = true;
  *job = std::move(fresh);
  calls().push_back(std::string("StartDoc ") + (info->lpszDocName ? info->lpszDocName : ""));
  return nextJob++;
}

PLATFORM_API int StartPage(HDC hdc) {
  Job* job = jobOf(hdc);
  if (!job || !job->open || job->inPage) return SP_ERROR;
  gdi::Surface& page = gdi::dcGet(hdc)->ownSurface;
  // All pages share the context's one surface, so without this fill the previous page would show
  // through.
  std::fill(page.storage.begin(), page.storage.end(), 0x00FFFFFFu);
  job->inPage = true;
  calls().push_back("StartPage");
  return 1;
}

PLATFORM_API int EndPage(HDC hdc) {
  Job* job = jobOf(hdc);
  if (!job || !job->inPage) return SP_ERROR;
  job->inPage = false;
  const gdi::Surface& page = gdi::dcGet(hdc)->ownSurface;
  calls().push_back("EndPage");
  if (!pdf::pdfAddPage(job->writer, page.pixels, page.width, page.height, page.stride, kPrinterDpi,
                       Z_DEFAULT_COMPRESSION)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  return 1;
}

PLATFORM_API int EndDoc(HDC hdc) {
  Job* job = jobOf(hdc);
  if (!job || !job->open) return SP_ERROR;
  // Only EndPage adds pages, so a document without one succeeds and leaves no file.
  if (job->writer.pages.empty()) {  // nothing printed, nothing to keep
    calls().push_back("EndDoc");
    closeJob(*job);
    return 1;
  }
  // Cleared so that an old error is not reported; a failure that sets none becomes EIO below.
  errno = 0;
  bool ok = pdf::pdfFinish(job->writer) && ::fsync(::fileno(job->file)) == 0;
  // fclose stands first so that it runs even after an earlier failure, and its own result counts
  // because buffered data may be written only now.
  ok = std::fclose(job->file) == 0 && ok;
  job->file = nullptr;
  std::string placed;
  ok = ok && placeFile(*job, &placed);
  calls().push_back("EndDoc " + placed);
  if (ok) job->temp.clear();
  if (ok) outcome.path = placed;
  else outcome.error = errno ? errno : EIO;
  closeJob(*job);
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  // A queue failure comes after placing, so the PDF stays and LastPrintedFile still names it
  // although this returns SP_ERROR.
  if (const char* queue = std::getenv("PLATFORM_LP_QUEUE"); queue && *queue && !sendToQueue(queue, placed)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  return 1;
}

PLATFORM_API int AbortDoc(HDC hdc) {
  Job* job = jobOf(hdc);
  if (!job || !job->open) return SP_ERROR;
  calls().push_back("AbortDoc");
  closeJob(*job);
  return 1;
}

// Returns an empty path until a document has been placed; StartDocA resets both values once its
// arguments are accepted.
PLATFORM_API std::string LastPrintedFile(int* error) {
  if (error) *error = outcome.error;
  return outcome.path;
}
