// The pinned font set: families from fontconfig, face choice, the shared
// FreeType library and family enumeration.
#include <dlfcn.h>
#include <link.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/font_internal.h"
#include "platform/src/handle_table.h"
#include "platform/src/path_edge.h"
#include "platform/win/kernel.h"

namespace platform::font {
namespace {

std::recursive_mutex& ftLock() {
  static std::recursive_mutex m;
  return m;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    // The classic interpreter gives full hinting for 1-bit glyphs; fixing it
    // keeps pixels the same whatever FreeType's default becomes.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(l, "truetype", "interpreter-version", &version);
    return l;
  }();
  return lib;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto la = static_cast<unsigned char>(a[i]), lb = static_cast<unsigned char>(b[i]);
    if (la >= 'A' && la <= 'Z') la = static_cast<unsigned char>(la + 32);
    if (lb >= 'A' && lb <= 'Z') lb = static_cast<unsigned char>(lb + 32);
    if (la != lb) return false;
  }
  return true;
}

// Names programs ask for, on the metric-compatible faces of the set.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

std::string libraryDir() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&libraryDir), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      !info.dli_fname)
    return {};
  // Linked into the program itself: its name here is only how it was started.
  if (map && map->l_name[0] == '\0') return platform::paths::programFolder();
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The pinned configuration file: FONTCONFIG_FILE, else the one beside the
// layer's library; empty when neither names an existing file.
std::string pinnedConfigPath() {
  const char* env = std::getenv("FONTCONFIG_FILE");
  std::string path = env && *env ? std::string(env) : libraryDir() + "/fonts/fonts.conf";
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

FcConfig* loadConfig() {
  const char* env = std::getenv("FONTCONFIG_FILE");
  if (!env || !*env) {
    std::string beside = libraryDir() + "/fonts/fonts.conf";
    struct stat st{};
    if (stat(beside.c_str(), &st) == 0) {
      FcConfig* cfg = FcConfigCreate();
      if (cfg && FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>(beside.c_str()), FcTrue) &&
          FcConfigBuildFonts(cfg))
        return cfg;
      if (cfg) FcConfigDestroy(cfg);
    }
  }
  return FcInitLoadConfigAndFonts();  // honours FONTCONFIG_FILE
}

// The system's own configuration, whatever FONTCONFIG_FILE says.
FcConfig* systemConfig() {
  FcConfig* cfg = FcConfigCreate();
  if (cfg && FcConfigParseAndLoad(cfg, reinterpret_cast<const FcChar8*>("/etc/fonts/fonts.conf"), FcFalse) &&
      FcConfigBuildFonts(cfg))
    return cfg;
  if (cfg) FcConfigDestroy(cfg);
  return nullptr;
}

BYTE familyClass(FT_Face ft, bool mono) {
  if (mono) return FIXED_PITCH | FF_MODERN;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // Panose family 2 (Latin text) with a sans serif style (11 to 13) is Swiss.
  if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 11 && os2->panose[1] <= 13) return VARIABLE_PITCH | FF_SWISS;
  if (os2 && os2->panose[0] == 2) return VARIABLE_PITCH | FF_ROMAN;
  return VARIABLE_PITCH | FF_SWISS;
}

// The folders fontconfig read, when asked for them: a font added to or
// removed from one of them changes its time.
std::vector<Family> loadFamilies(FcConfig* cfg, std::vector<std::string>* dirs = nullptr) {
  std::vector<Family> out;
  if (!cfg) return out;
  if (dirs) {
    if (FcStrList* list = FcConfigGetFontDirs(cfg)) {
      while (FcChar8* d = FcStrListNext(list)) dirs->push_back(reinterpret_cast<const char*>(d));
      FcStrListDone(list);
    }
  }
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_CHARSET,
                                     static_cast<char*>(nullptr));
  FcFontSet* fs = FcFontList(cfg, pat, os);
  struct Entry {
    std::string family;
    Face face;
    bool mono;
    bool latin1;
  };
  std::vector<Entry> entries;
  for (int i = 0; fs && i < fs->nfont; ++i) {
    FcPattern* p = fs->fonts[i];
    FcChar8* fam = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &fam) != FcResultMatch ||
        FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    FcCharSet* cs = nullptr;
    bool latin1 = FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, 'A') &&
                  FcCharSetHasChar(cs, 0xE9);
    Face face;
    face.path = reinterpret_cast<const char*>(file);
    face.index = index;
    face.bold = weight >= FC_WEIGHT_DEMIBOLD;
    face.italic = slant != FC_SLANT_ROMAN;
    entries.push_back({reinterpret_cast<const char*>(fam), face, spacing == FC_MONO, latin1});
  }
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  FcConfigDestroy(cfg);

  // Path order first, so that of two files with one style the choice is stable.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.family != b.family) return a.family < b.family;
    if (a.face.italic != b.face.italic) return !a.face.italic;
    if (a.face.bold != b.face.bold) return !a.face.bold;
    return a.face.path < b.face.path;
  });
  for (const Entry& e : entries) {
    if (out.empty() || out.back().name != e.family) {
      Family f;
      f.name = e.family;
      f.charSet = e.latin1 ? ANSI_CHARSET : SYMBOL_CHARSET;
      f.pitchAndFamily = e.mono ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
      out.push_back(std::move(f));
    }
    Family& f = out.back();
    bool dup = std::any_of(f.faces.begin(), f.faces.end(),
                           [&](const Face& x) { return x.bold == e.face.bold && x.italic == e.face.italic; });
    if (!dup) f.faces.push_back(e.face);
  }
  // The serif/sans class comes from the regular face's panose.
  for (Family& f : out) {
    FT_Face ft = openFace(f.faces.front());
    if (ft) f.pitchAndFamily = familyClass(ft, (f.pitchAndFamily & 3) == FIXED_PITCH);
  }
  return out;
}

// ---- The answer kept between runs -------------------------------------------
// Asking fontconfig (its configuration parsed, its caches read) and opening
// each family's regular face for its class cost every start milliseconds;
// the answer changes only with the configuration file, the font folders or
// the font files, whose times and sizes the kept answer carries and checks.
// Lines: a header, "config", "dir", then "family" each followed by its
// "face" lines; names and paths end their lines.

struct FileStamp {
  long long mtimeNs = -1;
  long long size = -1;
};

FileStamp stampOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_size)};
}

constexpr const char* kCacheHeader = "winplatform font set 1";

// The rest of the line after one blank: a name or a path.
bool restOf(std::istringstream& in, std::string& out) {
  if (in.get() != ' ') return false;
  std::getline(in, out);
  return !out.empty();
}

// The kept answer for this configuration, when it is whole and every file
// it names is as it was; empty otherwise.
std::vector<Family> readCache(const std::string& cachePath, const std::string& configPath) {
  std::ifstream file(cachePath);
  std::string line;
  if (!file || !std::getline(file, line) || line != kCacheHeader) return {};
  std::vector<Family> out;
  bool configSeen = false;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string kind, text;
    if (!(in >> kind)) return {};
    if (kind == "config") {
      long long mtime = 0, size = 0;
      if (!(in >> mtime >> size) || !restOf(in, text) || text != configPath) return {};
      FileStamp now = stampOf(configPath);
      if (now.mtimeNs != mtime || now.size != size) return {};
      configSeen = true;
    } else if (kind == "dir") {
      long long mtime = 0;
      if (!(in >> mtime) || !restOf(in, text) || stampOf(text).mtimeNs != mtime) return {};
    } else if (kind == "family") {
      int charSet = 0, pitch = 0;
      if (!(in >> charSet >> pitch) || !restOf(in, text) || charSet < 0 || charSet > 255 || pitch < 0 || pitch > 255)
        return {};
      Family f;
      f.name = text;
      f.charSet = static_cast<BYTE>(charSet);
      f.pitchAndFamily = static_cast<BYTE>(pitch);
      out.push_back(std::move(f));
    } else if (kind == "face") {
      Face face;
      int bold = 0, italic = 0;
      long long mtime = 0, size = 0;
      if (out.empty() || !(in >> face.index >> bold >> italic >> mtime >> size) || !restOf(in, face.path)) return {};
      FileStamp now = stampOf(face.path);
      if (now.mtimeNs != mtime || now.size != size) return {};
      face.bold = bold != 0;
      face.italic = italic != 0;
      out.back().faces.push_back(std::move(face));
    } else {
      return {};
    }
  }
  if (!configSeen) return {};
  for (const Family& f : out)
    if (f.faces.empty()) return {};
  return out;
}

// Written beside and renamed over, so a reader never sees half an answer.
void writeCache(const std::string& cachePath, const std::string& configPath, const std::vector<std::string>& dirs,
                const std::vector<Family>& set) {
  std::string text = std::string(kCacheHeader) + "\n";
  FileStamp conf = stampOf(configPath);
  text += "config " + std::to_string(conf.mtimeNs) + " " + std::to_string(conf.size) + " " + configPath + "\n";
  for (const std::string& d : dirs) text += "dir " + std::to_string(stampOf(d).mtimeNs) + " " + d + "\n";
  for (const Family& f : set) {
    // A name or path the line format cannot carry is not kept at all.
    if (f.name.find('\n') != std::string::npos) return;
    text += "family " + std::to_string(f.charSet) + " " + std::to_string(f.pitchAndFamily) + " " + f.name + "\n";
    for (const Face& face : f.faces) {
      if (face.path.find('\n') != std::string::npos) return;
      FileStamp st = stampOf(face.path);
      text += "face " + std::to_string(face.index) + " " + std::to_string(face.bold ? 1 : 0) + " " +
              std::to_string(face.italic ? 1 : 0) + " " + std::to_string(st.mtimeNs) + " " + std::to_string(st.size) +
              " " + face.path + "\n";
    }
  }
  std::string tmp = cachePath + "." + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wx");
  if (!f) return;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), cachePath.c_str()) != 0) std::remove(tmp.c_str());
}

// $XDG_CACHE_HOME (else ~/.cache) /winplatform, made when missing; empty
// when it cannot be had.
std::string cacheFolder() {
  const char* x = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (x && x[0] == '/') {
    base = x;
  } else {
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') base = std::string(h) + "/.cache";
    else if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) base = std::string(pw->pw_dir) + "/.cache";
    else return {};
  }
  for (const std::string& d : {base, base + "/winplatform"})
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return base + "/winplatform";
}

}  // namespace

std::vector<Family> pinnedFamilies(const std::string& cachePath) {
  const std::string configPath = pinnedConfigPath();
  if (!cachePath.empty() && !configPath.empty()) {
    std::vector<Family> kept = readCache(cachePath, configPath);
    if (!kept.empty()) return kept;
  }
  std::vector<std::string> dirs;
  std::vector<Family> set = loadFamilies(loadConfig(), &dirs);
  if (!set.empty() && !cachePath.empty() && !configPath.empty()) writeCache(cachePath, configPath, dirs, set);
  return set;
}

void withFreeType(const std::function<void()>& f) {
  std::lock_guard g(ftLock());
  f();
}

int32_t glyphLoadFlags() { return FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP; }

FT_FaceRec_* openFace(const Face& face) {
  std::lock_guard g(ftLock());
  if (!face.ft && library()) {
    FT_Face ft = nullptr;
    if (FT_New_Face(library(), face.path.c_str(), face.index, &ft) == 0) const_cast<Face&>(face).ft = ft;
  }
  return face.ft;
}

const std::vector<Family>& families() {
  std::lock_guard g(ftLock());
  static const std::vector<Family> set = [] {
    const std::string folder = pinnedConfigPath().empty() ? std::string() : cacheFolder();
    std::vector<Family> pinned = pinnedFamilies(folder.empty() ? folder : folder + "/fontset");
    // Text must always get a face: without the pinned packages, take
    // whatever the system has rather than nothing.
    return pinned.empty() ? loadFamilies(systemConfig()) : pinned;
  }();
  return set;
}

const Family* matchFamily(std::string_view faceName, BYTE pitchAndFamily) {
  const std::vector<Family>& set = families();
  if (set.empty()) return nullptr;
  auto find = [&](std::string_view name) -> const Family* {
    for (const Family& f : set)
      if (equalNoCase(f.name, name)) return &f;
    return nullptr;
  };
  if (!faceName.empty()) {
    for (auto [alias, target] : kAliases)
      if (equalNoCase(alias, faceName))
        if (const Family* f = find(target)) return f;
    if (const Family* f = find(faceName)) return f;
  }
  std::string_view fallback = "Liberation Sans";
  if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
    fallback = "Liberation Mono";
  else if ((pitchAndFamily & 0xF0) == FF_ROMAN)
    fallback = "Liberation Serif";
  if (const Family* f = find(fallback)) return f;
  return &set.front();
}

FaceChoice chooseFace(const Family& family, bool bold, bool italic) {
  FaceChoice best;
  int bestScore = -1;
  for (const Face& face : family.faces) {
    // A missing slant is harder to fake well than a missing weight.
    int score = (face.italic == italic ? 2 : 0) + (face.bold == bold ? 1 : 0);
    if (score > bestScore) {
      bestScore = score;
      best.face = &face;
    }
  }
  if (best.face) {
    best.syntheticBold = bold && !best.face->bold;
    best.syntheticItalic = italic && !best.face->italic;
  }
  return best;
}

}  // namespace platform::font

using namespace platform::font;

PLATFORM_API int EnumFontFamiliesA(HDC dc, LPCSTR familyName, FONTENUMPROCA proc, LPARAM lParam) {
  if (platform::handles::kindOf(dc.v) != platform::handles::Kind::DC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!proc) return 0;
  int result = 0;
  for (const Family& fam : families()) {
    if (familyName && !equalNoCase(fam.name, familyName)) continue;
    // A named family lists its styles; otherwise one entry per family.
    size_t styles = familyName ? fam.faces.size() : 1;
    for (size_t s = 0; s < styles; ++s) {
      const Face& face = fam.faces[s];
      ENUMLOGFONTA elf;
      LOGFONTA& lf = elf.elfLogFont;
      lf.lfWeight = face.bold ? FW_BOLD : FW_NORMAL;
      lf.lfItalic = face.italic ? 1 : 0;
      lf.lfCharSet = fam.charSet;
      lf.lfOutPrecision = OUT_TT_PRECIS;
      lf.lfQuality = DEFAULT_QUALITY;
      lf.lfPitchAndFamily = fam.pitchAndFamily;
      std::strncpy(lf.lfFaceName, fam.name.c_str(), LF_FACESIZE - 1);
      const char* style = face.bold ? (face.italic ? "Bold Italic" : "Bold") : (face.italic ? "Italic" : "Regular");
      std::string full = fam.name + (face.bold || face.italic ? std::string(" ") + style : std::string());
      std::strncpy(reinterpret_cast<char*>(elf.elfFullName), full.c_str(), LF_FULLFACESIZE - 1);
      std::strncpy(reinterpret_cast<char*>(elf.elfStyle), style, LF_FACESIZE - 1);

      NEWTEXTMETRICA ntm;
      LOGFONTA probe = lf;
      probe.lfHeight = 0;
      if (auto f = realise(probe)) {
        ntm.tm = f->tm;
        lf.lfHeight = f->tm.tmHeight;
        lf.lfWidth = f->tm.tmAveCharWidth;
        ntm.ntmSizeEM = f->ppem;
        ntm.ntmCellHeight = static_cast<UINT>(f->tm.tmHeight);
        ntm.ntmAvgWidth = static_cast<UINT>(f->tm.tmAveCharWidth);
      }
      result = proc(&elf.elfLogFont, &ntm.tm, TRUETYPE_FONTTYPE, lParam);
      if (result == 0) return 0;
    }
  }
  return result;
}
