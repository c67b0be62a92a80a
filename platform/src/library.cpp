// Libraries: dlopen behind counted module handles.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/src/handle_table.h"
#include "platform/src/path_edge.h"
#include "platform/win/kernel.h"

namespace {

namespace handles = platform::handles;
namespace paths = platform::paths;

// Holds one loader reference however high count goes: later loads of the same file raise count
// without another dlopen.
struct Module {
  void* dl = nullptr;
  std::string path;
  std::string key;  // device and inode: one library under any name
  int count = 0;    // loads not yet freed; 0 for modules only looked up
};

struct Modules {
  // Recursive because dlopen and dlclose run a library's constructors and destructors while it is
  // held, and those may call back in on the same thread.
  std::recursive_mutex lock;
  // Leads from a file's key to its handle. The program's own module is kept in self instead and is
  // not entered here.
  std::map<std::string, uint32_t> byKey;
  uint32_t self = 0;
};

// Never deleted, so it stays usable for destructors that run at exit.
Modules& modules() {
  static auto* m = new Modules;
  return *m;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The file a library name means: ".dll" becomes ".so", a name without
// extension gets ".so", and a relative name lives in the program folder.
std::string libraryPath(const char* name) {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  std::string_view base = paths::nameOf(n);
  // The test ignores case but the rest of the name keeps its own: "sub\Foo.DLL" becomes
  // "sub/Foo.so".
  if (lowerAscii(std::string(base)).ends_with(".dll")) {
    n.resize(n.size() - 4);
    n += ".so";
  } else if (!base.empty() && base.back() == '.') {
    n.pop_back();  // a final "." means "no extension"
  } else if (base.find('.') == std::string_view::npos) {
    n += ".so";
  }
  // Only a leading slash makes a name absolute; a backslash counts too, having been turned round
  // above.
  if (n.empty() || n[0] != '/') n = paths::programFolder() + "/" + n;
  return paths::resolve(n);
}

// Empty when the file cannot be examined, which callers treat as not found. stat follows symbolic
// links, so a link and its target give the same key.
std::string keyOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

uint32_t selfHandle() {
  Modules& m = modules();
  std::lock_guard g(m.lock);
  if (!m.self) {
    // The count of 1 never drops, because FreeLibrary returns early for self. If no handle can be
    // had, self stays 0 and the next call tries again.
    auto* mod = new Module{dlopen(nullptr, RTLD_NOW), "", "", 1};
    m.self = handles::add(handles::Kind::Module, mod);
    if (!m.self) delete mod;
  }
  return m.self;
}

}  // namespace

// Gives a freshly opened library its handle; the caller holds the lock.
static HMODULE addModule(Modules& m, void* dl, const std::string& path, const std::string& key, int count) {
  auto* mod = new Module{dl, path, key, count};
  uint32_t h = handles::add(handles::Kind::Module, mod);
  // On failure the library is closed here, so the caller has nothing left to release.
  if (!h) {
    dlclose(dl);
    delete mod;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HMODULE();
  }
  m.byKey[key] = h;
  return HMODULE(h);
}

PLATFORM_API HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HMODULE();
  }
  std::string path = libraryPath(name);
  std::string key = keyOf(path);
  if (key.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HMODULE();
  }
  Modules& m = modules();
  std::lock_guard g(m.lock);
  if (auto it = m.byKey.find(key); it != m.byKey.end()) {
    auto* mod = static_cast<Module*>(handles::get(it->second, handles::Kind::Module));
    // An entry whose handle no longer resolves falls through to a fresh load, and addModule
    // overwrites it.
    if (mod) {
      ++mod->count;
      return HMODULE(it->second);
    }
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // this library's symbols from satisfying references in libraries loaded later.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    OutputDebugStringA(dlerror());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HMODULE();
  }
  return addModule(m, dl, path, key, 1);
}

PLATFORM_API BOOL FreeLibrary(HMODULE module) {
  Modules& m = modules();
  std::lock_guard g(m.lock);
  auto* mod = static_cast<Module*>(handles::get(module.v, handles::Kind::Module, ERROR_INVALID_HANDLE));
  if (!mod) return FALSE;
  if (module.v == m.self || mod->count == 0) return TRUE;  // never unloaded
  // After two loads count is 2: the first free leaves 1 and returns, the second reaches 0 and
  // unloads.
  if (--mod->count > 0) return TRUE;
  // The handle and map entry go before dlclose, so a library destructor that calls back in cannot
  // find the module being unloaded.
  handles::remove(module.v, handles::Kind::Module);
  m.byKey.erase(mod->key);
  dlclose(mod->dl);
  delete mod;
  return TRUE;
}

// The module of a library file already mapped, without taking a load.
static HMODULE mappedModule(const std::string& path) {
  std::string key = keyOf(path);
  Modules& m = modules();
  std::lock_guard g(m.lock);
  if (auto it = m.byKey.find(key); !key.empty() && it != m.byKey.end()) return HMODULE(it->second);
  // RTLD_NOLOAD succeeds only for a library already mapped, yet still takes a loader reference,
  // which the new Module then owns.
  void* dl = key.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HMODULE();
  }
  // Loaded by other means (linked in): keep it, uncounted, for its lifetime.
  return addModule(m, dl, path, key, 0);
}

PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return HMODULE(selfHandle());
  return mappedModule(libraryPath(name));
}

PLATFORM_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = HMODULE();
  HMODULE found;
  // With this flag name is not a string but an address, and the module is the one whose mapping
  // contains it.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info where;
    link_map* map = nullptr;
    if (!name || !dladdr1(name, &where, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // The first map is the program, whose name the loader leaves empty.
    found = !map->l_prev || !map->l_name || !*map->l_name ? HMODULE(selfHandle()) : mappedModule(map->l_name);
  } else {
    found = GetModuleHandleA(name);
  }
  if (!found) return FALSE;
  // Unless told otherwise the caller receives a load of its own, to be given back with
  // FreeLibrary. The program itself is not counted.
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && found.v != modules().self) {
    Modules& m = modules();
    std::lock_guard g(m.lock);
    if (auto* mod = static_cast<Module*>(handles::get(found.v, handles::Kind::Module))) ++mod->count;
  }
  *module = found;
  return TRUE;
}

PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* dl = nullptr;
  {
    Modules& m = modules();
    std::lock_guard g(m.lock);
    auto* mod = static_cast<Module*>(handles::get(module.v, handles::Kind::Module, ERROR_INVALID_HANDLE));
    if (!mod) return nullptr;
    dl = mod->dl;
  }
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A pointer value that fits in 16 bits is an ordinal, not a string: 7 looks up the symbol
  // "Ordinal7".
  if (IS_INTRESOURCE(name)) {
    std::string symbol = "Ordinal" + std::to_string(reinterpret_cast<uintptr_t>(name));
    void* sym = dlsym(dl, symbol.c_str());
    void* symEntry = nullptr;
    Dl_info where;
    if (!sym || !dladdr1(sym, &where, &symEntry, RTLD_DL_SYMENT) || !symEntry) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    // PLATFORM_EXPORT_ORDINAL stores the entry's address under the symbol;
    // a library may also name a function so itself.
    if (ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(symEntry)->st_info) == STT_FUNC)
      return reinterpret_cast<FARPROC>(sym);
    // A data symbol holds the entry's address, so its content is returned, not its own address.
    FARPROC entry = *static_cast<const FARPROC*>(sym);
    if (!entry) SetLastError(ERROR_PROC_NOT_FOUND);
    return entry;
  }
  void* p = dlsym(dl, name);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (!module || module.v == modules().self) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    // readlink writes no terminator, so the length it returned bounds the string.
    path.assign(buf, static_cast<size_t>(n));
  } else {
    Modules& m = modules();
    std::lock_guard g(m.lock);
    auto* mod = static_cast<Module*>(handles::get(module.v, handles::Kind::Module, ERROR_INVALID_HANDLE));
    if (!mod) return 0;
    path = mod->path;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs room too: a path of 10 characters with size 10 yields 9 characters and a
  // terminator, and returns 10.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
