// What the system reports about itself: version, processors, memory, time.
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <ctime>

#include "platform/win/kernel.h"

// Describes the host through szCSDVersion alone; the other fields keep the values OSVERSIONINFOA{}
// gives them, and a failing uname still returns TRUE.
PLATFORM_API BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) return FALSE;
  *info = OSVERSIONINFOA{};
  utsname u{};
  if (uname(&u) == 0) {
    std::string text = std::string(u.sysname) + " " + u.release;
    // Cut to leave one byte for the null, which the size() + 1 copy below brings along.
    text.resize(std::min(text.size(), sizeof info->szCSDVersion - 1));
    std::memcpy(info->szCSDVersion, text.c_str(), text.size() + 1);
  }
  return TRUE;
}

PLATFORM_API void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  long page = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure; one processor or 4096-byte pages are reported then.
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = 65536;
#if defined(__x86_64__)
  info->wProcessorArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  info->dwProcessorType = PROCESSOR_AMD_X8664;
#else
  info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#endif
}

PLATFORM_API void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  *status = MEMORYSTATUS{};
  struct sysinfo s {};
  if (sysinfo(&s) == 0) {
    // sysinfo counts in blocks of mem_unit bytes; a zero unit is taken as one byte, or every total
    // would come out as 0.
    uint64_t unit = s.mem_unit ? s.mem_unit : 1;
    status->dwTotalPhys = s.totalram * unit;
    status->dwAvailPhys = (s.freeram + s.bufferram) * unit;
    status->dwTotalPageFile = s.totalswap * unit;
    status->dwAvailPageFile = s.freeswap * unit;
    // Guards the division. With 8 GiB in all and 2 GiB available, 100 - 25 gives a load of 75.
    if (status->dwTotalPhys)
      status->dwMemoryLoad =
          static_cast<DWORD>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
  }
  rlimit as{};
  // The soft address-space limit, or 2^47 bytes (128 TiB) when there is none or it cannot be read.
  uint64_t limit = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY ? as.rlim_cur : (1ull << 47);
  status->dwTotalVirtual = limit;
  status->dwAvailVirtual = limit;
}

PLATFORM_API void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm t{};
  // Broken down as UTC. tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1
  // below.
  gmtime_r(&now.tv_sec, &t);
  *time = SYSTEMTIME{static_cast<WORD>(t.tm_year + 1900), static_cast<WORD>(t.tm_mon + 1),
                     static_cast<WORD>(t.tm_wday),        static_cast<WORD>(t.tm_mday),
                     static_cast<WORD>(t.tm_hour),        static_cast<WORD>(t.tm_min),
                     static_cast<WORD>(t.tm_sec),         static_cast<WORD>(now.tv_usec / 1000)};
}
