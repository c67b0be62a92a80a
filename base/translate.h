// String translation: one table maps the English texts the program shows to
// the texts of the user's language, and back. Texts without a translation are
// kept in a private store so callers always receive a text that stays valid.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

// Size of one record of the "xlate-buf" block: five little-endian 32-bit
// fields (source offset, translation offset, next forward, next reverse, used).
inline constexpr uint32_t kXlateRecordSize = 20;

// What the table needs of the floors above; the defaults let it work on its
// own. Start-up wires the script and the messages, the image module the blocks.
struct TranslateSeams {
  // Runs one script line of a translation file (feExecute). Default: nothing.
  int (*runScript)(const char* text, int32_t length);
  // Registers a named data block for the next compiled image (feBSetBlock).
  // The data stay owned by this module and are kept current until the next
  // registration. Default: an in-memory store that copies the data.
  void (*setBlock)(const char* name, const void* data, int32_t size);
  // Takes a named block from the image that was read (feBGetBlock): the data,
  // allocated with uAlloc, become the caller's. 0, or -1 with null and 0.
  // Default: hands over what the in-memory store holds.
  int (*getBlock)(const char* name, void** data, int32_t* size);
  // Shows a user message (uError: id, text whose first letter is the kind,
  // argument for "^0"). Default: logs the text.
  int (*error)(int32_t id, const char* text, const char* argument);
};
extern TranslateSeams translateSeams;
// Puts every seam back to its default.
void translateSeamsReset();

// Takes the "xlate-str" and "xlate-buf" blocks of the loaded image, drops
// records that do not point at a terminated text inside the pool, and builds
// the hash chains. Without an image the table starts empty.
void translateInit();
// Frees the table and every stored untranslated text.
void translateClose();

// direction 0: English to the user's language; any other: back to English.
// 0 with the translation, or -1 with a stored copy of the text itself. A text
// beginning with "@" is taken literally: the rest, 0, nothing looked up.
// The result stays valid until translateClose.
extern "C" int translate(int32_t direction, const char* text, const char** out);
// Forward translation of a counted text, with the same rules. Plug-ins call
// it by this name.
extern "C" int xTranslate(const char* text, int32_t length, const char** out, int32_t* outLength);
// While literal translation is on, replaces the text in *buffer (length
// *length, capacity *capacity, grown with uAlloc when needed) by its
// translation; "Name..." without a translation of its own takes the
// translation of "Name" followed by "...". A text beginning with "@" stays as
// it is, for the display path to show literally. 0 when replaced, else -1.
int translateInPlace(char** buffer, int32_t* length, uint32_t* capacity);

// The literal-translation switch read by the scanner; returns the old value.
bool translateSetLiteral(bool on);
bool translateLiteral();

struct XlatePair {
  std::string_view source;
  std::string_view translation;
};
// Appends the pairs, registers both blocks and rebuilds the chains.
void translateLoadPairs(std::span<const XlatePair> pairs);

// Reads a translation file: pairs "(source) (translation)", comments ("%",
// "[", "]"), and script lines run through the runScript hook. 0, or -1 when
// the file cannot be opened.
int translateRunFile(const char* path);
int translateRunFile(const char* path, int32_t length);
// The same for an open stream, read to its end and left open.
int translateRunStream(std::FILE* file);
