#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win/kernel.h"

namespace {

// The test library lives in the test program's folder, its program folder.
const std::string libraryFile = std::string(KX_TEST_BIN_DIR) + "/KxOrdinalTest.so";

bool mapped() {
  void* dl = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (dl) dlclose(dl);
  return dl != nullptr;
}

TEST(KernelLibrary, LoadsFindsTheOrdinalEntryAndUnloads) {
  ASSERT_FALSE(mapped());
  HMODULE lib = LoadLibraryA("kxordinaltest.DLL");  // relative, Windows name, other case
  ASSERT_TRUE(lib) << GetLastError();
  EXPECT_TRUE(mapped());

  FARPROC entry = GetProcAddress(lib, MAKEINTRESOURCEA(1));
  ASSERT_NE(entry, nullptr);
  auto init = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(entry));
  EXPECT_EQ(init(), 4711);
  FARPROC named = GetProcAddress(lib, "kxNamedEntry");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(named))(), 17);
  FARPROC third = GetProcAddress(lib, MAKEINTRESOURCEA(3));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(third))(), 33);
  EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(2)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(lib, "missingEntry"), nullptr);

  // The same library under another spelling is the same, counted, handle.
  HMODULE again = LoadLibraryA("KxOrdinalTest");
  EXPECT_EQ(again, lib);
  EXPECT_EQ(GetModuleHandleA("KXORDINALTEST.dll"), lib);
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(lib, path, sizeof path), 0u);
  EXPECT_EQ(std::string(path), libraryFile);

  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_TRUE(mapped());  // one load still holds it
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_FALSE(mapped());
  EXPECT_FALSE(GetModuleHandleA("KxOrdinalTest.dll"));
  EXPECT_FALSE(FreeLibrary(lib));  // the handle went with the last free
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(1)), nullptr);
}

TEST(KernelLibrary, RelativeNamesComeOnlyFromTheProgramFolder) {
  // A library in the current folder is not found by a relative name.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_FALSE(LoadLibraryA("lib/x86_64-linux-gnu/libm.so.6"));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(LoadLibraryA("absent.dll"));
  EXPECT_FALSE(LoadLibraryA(""));
  // An absolute name is taken as it is.
  HMODULE abs = LoadLibraryA(libraryFile.c_str());
  ASSERT_TRUE(abs);
  EXPECT_TRUE(FreeLibrary(abs));
}

TEST(KernelLibrary, ModuleHandleOfTheProgramReachesItsSymbols) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_TRUE(self);
  EXPECT_EQ(GetModuleHandleA(nullptr), self);
  EXPECT_NE(GetProcAddress(self, "GetLastError"), nullptr);  // from the layer, loaded with the program
  EXPECT_TRUE(FreeLibrary(self));  // never unloaded
  EXPECT_EQ(GetModuleHandleA(nullptr), self);
}

// The module holding an address: the library of a function in it, the
// program for its own code; counted only when asked.
TEST(KernelLibrary, ModuleHandleFromAnAddressFindsItsLibrary) {
  HMODULE lib = LoadLibraryA("KxOrdinalTest");
  ASSERT_TRUE(lib);
  const auto entry = reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(GetProcAddress(lib, "kxNamedEntry")));
  ASSERT_NE(entry, nullptr);
  constexpr DWORD kFromAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  constexpr DWORD kUncounted = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  HMODULE found{};
  ASSERT_TRUE(GetModuleHandleExA(kFromAddress | kUncounted, entry, &found));
  EXPECT_EQ(found, lib);
  ASSERT_TRUE(GetModuleHandleExA(kUncounted, "KxOrdinalTest.dll", &found));
  EXPECT_EQ(found, lib);

  const auto own = reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&mapped));
  ASSERT_TRUE(GetModuleHandleExA(kFromAddress | kUncounted, own, &found));
  EXPECT_EQ(found, GetModuleHandleA(nullptr));

  int onTheStack = 0;
  found = lib;
  EXPECT_FALSE(GetModuleHandleExA(kFromAddress | kUncounted, reinterpret_cast<LPCSTR>(&onTheStack), &found));
  EXPECT_FALSE(found);
  EXPECT_FALSE(GetModuleHandleExA(kFromAddress, nullptr, &found));
  EXPECT_FALSE(GetModuleHandleExA(kFromAddress, entry, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Without the unchanged-count flag the library is held once more.
  ASSERT_TRUE(GetModuleHandleExA(kFromAddress, entry, &found));
  EXPECT_EQ(found, lib);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_TRUE(mapped());
  EXPECT_TRUE(FreeLibrary(found));
  EXPECT_FALSE(mapped());
  EXPECT_FALSE(GetModuleHandleExA(kFromAddress | kUncounted, entry, &found)) << "unmapped";
}

}  // namespace
