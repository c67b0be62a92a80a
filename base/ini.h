// The INI settings store: the whole file is read when opened and rewritten
// after every change, so comments, blank lines and unknown lines survive.
// Section and key names compare without case; native code and scripts reach
// it through paths such as "/Defaults/Screen".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class IniLineKind : uint8_t { Other = 0, Section = 1, Key = 2 };

class CIniFile {
 public:
  // A name holding "/" or "\" is a path; a bare name lives in the program
  // folder with the extension "ini". A missing file gives an empty store.
  explicit CIniFile(std::string_view name);

  // Copies the value of key (cut to buffer.size() - 1 characters, NUL ended)
  // from the named section, or from any section when section is null; the
  // last match wins. Key lines before the first section never match.
  bool get(const char* section, std::string_view key, std::span<char> buffer) const;
  // Replaces the value of the first such key in the first such section, adds
  // the key at the section's end, or appends section and key; then rewrites
  // the file. False when the file could not be written (memory is changed).
  bool put(std::string_view section, std::string_view key, std::string_view value);

  const std::string& fileName() const { return fileName_; }

 private:
  struct Line {
    std::string text;  // line end included, as read
    IniLineKind kind = IniLineKind::Other;
    size_t nameStart = 0, nameLen = 0;
    size_t valueStart = 0, valueEnd = 0;
  };

  static Line parse(std::string text);
  bool nameIs(const Line& line, std::string_view name) const;
  bool rewrite();

  std::string fileName_;
  std::vector<Line> lines_;
};

// Opens the program's store on path (replacing any open one).
void uiIniSetup(const char* path, int32_t length);
// Shutdown: closes the store.
void uiIniClose();
CIniFile* uiIniStore();

// *out = a new text (free with strFree): the translated value at path, or
// def when there is no store, no such key or the path lacks a section or key.
int aGetIniString(const char* path, const char* def, char** out);
// The script's ioerror, which aPutIniString gives scripts.
constexpr int kIniIoError = 273;
// 0, or kIniIoError when there is no store, the path lacks a part or the file
// could not be written.
int aPutIniString(const char* path, const char* value);
