// Interpreter values: the FeObj record, its type codes and flag bits, the
// scalar constructors and the generic per-type operations.
#pragma once

#include <cstdarg>
#include <cstdint>

struct FeString;
struct FeArray;
struct FeDict;
struct FeFile;

enum class FeType : uint8_t {
  Empty = 0,  // an empty dictionary slot; never a script value
  Null = 1,
  Bool = 2,
  Mark = 3,
  String = 4,
  Name = 5,
  Instance = 6,
  Int = 7,
  Real = 8,
  Dict = 9,
  Array = 10,
  Operator = 11,
  File = 12,
};

// Interpreter state read on every step: position-independent code reaches
// a hidden variable in one load rather than two through the offset table.
// None of it is exported to plug-ins.
#define FE_HOT __attribute__((visibility("hidden")))

// Flag bits above the type code.
constexpr uint16_t FE_TYPE_MASK = 0x000F;
constexpr uint16_t FE_EXEC = 0x0010;
constexpr uint16_t FE_LOOP = 0x0020;        // loop marker on the execution stack
constexpr uint16_t FE_STOPPED = 0x0040;     // marker left by stopped
constexpr uint16_t FE_TERMINATED = 0x0080;  // marker found by exit or stop
constexpr uint16_t FE_NOCOUNT = 0x0100;     // payload holds no body reference
constexpr uint16_t FE_LOCALPROC = 0x0200;   // procedure opens its own local dictionary
constexpr uint16_t FE_CLOSEUNWIND = 0x0400;
constexpr uint16_t FE_OPENEDSCOPE = 0x0800;
constexpr uint16_t FE_STOREDPROC = 0x1000;  // procedure stored into a dictionary
constexpr uint16_t FE_BYSTOP = 0x2000;

// Error codes raised by the interpreter. Modules add their own codes.
enum FeErr : int32_t {
  FE_OK = 0,
  FE_EOF = 259,
  FE_SYNTAXERROR = 260,
  FE_NOTANUMBER = 261,
  FE_UNMATCHEDMARK = 262,
  FE_STACKUNDERFLOW = 263,
  FE_UNDEFINED = 265,
  FE_DICTFULL = 266,
  FE_RANGECHECK = 267,
  FE_NOTEQUAL = 268,  // result of feEq only; never raised
  FE_TYPECHECK = 269,
  FE_LIMITCHECK = 270,
  FE_INVALIDFILENAME = 271,
  FE_INVALIDFILEACCESS = 272,
  FE_IOERROR = 273,
  FE_UNDEFINEDRESULT = 274,
  FE_UNIMPLEMENTED = 275,
  FE_INVALIDEXIT = 276,
  FE_INTERRUPT = 277,
  FE_DICTSTACKUNDERFLOW = 278,
  FE_INVALIDACCESS = 279,
  FE_LENGTHCHECK = 280,
  FE_UNKNOWNKEY = 281,  // a key the object, list or level does not hold; has no name
};

// One value. The image stores the 10-byte form (payload and flags); in
// memory a body pointer needs the full 8 bytes, so the view's start and
// length sit beside the payload instead of inside it.
struct FeObj {
  union {
    uint64_t bits;
    int32_t i;       // integer
    double r;        // real
    uint16_t u16;    // boolean, name index, operator index
    FeString* str;
    FeArray* arr;
    FeDict* dict;
    FeFile* file;
    void* inst;      // class-instance record
  };
  uint16_t start;  // view of a string or array body
  uint16_t len;
  uint16_t flags;
  uint16_t spare;
};
static_assert(sizeof(FeObj) == 16, "values are copied as 16 bytes");

// Every counted body starts with this header. The count is 32 bits wide in
// memory: a 16-bit count wraps once a script holds 65536 references to one
// body (two full arrays of one string), and a wrapped count frees a live body.
struct FeBodyHead {
  uint32_t ref;
  uint32_t id;  // unique per body; what hashing and the compiled image use
};

inline FeType feTypeOf(const FeObj* v) { return static_cast<FeType>(v->flags & FE_TYPE_MASK); }
inline bool feIsExec(const FeObj* v) { return (v->flags & FE_EXEC) != 0; }
inline bool feIs(const FeObj* v, FeType t) { return feTypeOf(v) == t; }

// Scalar constructors overwrite the value without releasing what it held.
// The payload is written whole, in one store: a value is often read back
// at once, and a read over several narrow writes waits for all of them.
inline void feMakeScalar(FeObj* v, FeType t, uint64_t bits = 0) {
  v->bits = bits;
  v->start = v->len = 0;
  v->flags = static_cast<uint16_t>(FE_NOCOUNT | static_cast<uint16_t>(t));
  v->spare = 0;
}
inline void feMakeNull(FeObj* v) { feMakeScalar(v, FeType::Null); }
inline void feMakeMark(FeObj* v) { feMakeScalar(v, FeType::Mark); }
extern "C" inline void feMakeBool(FeObj* v, int b) { feMakeScalar(v, FeType::Bool, b != 0); }
extern "C" inline void feMakeInt(FeObj* v, int32_t n) { feMakeScalar(v, FeType::Int, static_cast<uint32_t>(n)); }
extern "C" inline void feMakeReal(FeObj* v, double d) { feMakeScalar(v, FeType::Real, __builtin_bit_cast(uint64_t, d)); }
inline void feMakeNameIdx(FeObj* v, uint16_t index) { feMakeScalar(v, FeType::Name, index); }
inline void feMakeOpIdx(FeObj* v, uint16_t index) { feMakeScalar(v, FeType::Operator, index); }
// Interns the text and makes a literal name; FE_LIMITCHECK when the name table is full.
extern "C" int feMakeName(FeObj* v, const char* text, int32_t length);
// Executable name from NUL-terminated text.
int feMakeNameX(FeObj* v, const char* text);

extern "C" inline int32_t feValInt(const FeObj* v) { return v->i; }
extern "C" inline double feValReal(const FeObj* v) { return v->r; }
inline int feValBool(const FeObj* v) { return v->u16; }
inline uint16_t feValName(const FeObj* v) { return v->u16; }
void feValNameStr(const FeObj* v, const char** text, int32_t* length);

// An integer converted, a real as it is (isReal set), anything else 0.
double feNumVal(const FeObj* v, int* isReal = nullptr);
double* feNumValStatic(const FeObj* v, int* isReal = nullptr);

// Body bookkeeping shared by the body modules.
uint32_t feNewUniqueId();
// The image reader raises the counter above every id it has read.
void feRaiseUniqueId(uint32_t seen);
#ifdef KX_FUZZING
// Fuzzing builds only: ids restart, so that two runs of one script hash
// their bodies alike.
void feFuzzResetUniqueIds();
#endif
// Every allocation the interpreter's data layer makes goes through this, so
// that tests can see which operations allocate.
void* feAllocBytes(int32_t bytes);
void feFreeBytes(void* p);
// Gives the blocks kept back for reuse to the allocator (at close).
void fePoolClear();
extern FE_HOT uint64_t feAllocCount;

// Copy discipline: a not-counted value is copied as it is; any other value
// takes a reference of its own with feDup and gives it up with feFree.
void feRetainSlow(FeObj* v);
void feFreeSlow(FeObj* v);
// The types whose payload is a body starting with FeBodyHead; their counts
// change in line, and only a count reaching 0 takes the slow path.
constexpr uint32_t FE_BODY_TYPES = 1u << static_cast<int>(FeType::String) | 1u << static_cast<int>(FeType::Dict) |
                                   1u << static_cast<int>(FeType::Array) | 1u << static_cast<int>(FeType::File);
inline FeBodyHead* feBodyHead(const FeObj* v) {
  return ((FE_BODY_TYPES >> (v->flags & FE_TYPE_MASK)) & 1) ? reinterpret_cast<FeBodyHead*>(v->str) : nullptr;
}
inline void feDup(const FeObj* src, FeObj* dst) {
  *dst = *src;
  if (src->flags & FE_NOCOUNT) return;
  if (FeBodyHead* h = feBodyHead(src)) ++h->ref;
  else feRetainSlow(dst);
}
extern "C" inline void feFree(FeObj* v) {
  if (v->flags & FE_NOCOUNT) return;
  FeBodyHead* h = feBodyHead(v);
  if (h && h->ref > 1) --h->ref;
  else feFreeSlow(v);
}

int feHash(const FeObj* v, uint32_t* out);
// 0 when equal, FE_NOTEQUAL when not.
int feEq(const FeObj* a, const FeObj* b);
// Mode 0 is the "=" form, mode 1 the "==" form.
int fePrint(const FeObj* v, int mode);
// The type's name as an executable name.
int feType(const FeObj* v, FeObj* result);
extern "C" int feLength(const FeObj* v, int32_t* n);
int feMaxLength(const FeObj* v, int32_t* n);
int feCopy(const FeObj* src, const FeObj* dst, FeObj* result);
int feGetc(FeObj* v, int32_t* ch);
int feUngetc(FeObj* v, int32_t ch);
// Text of a value; without a target (null) a new string is made.
int feCvs(const FeObj* v, const FeObj* target, FeObj* result);
// The cvn operator: a literal name with the string's bytes.
int feStrToName(const FeObj* s, FeObj* result);

// Seams that later modules fill. Each pointer has a working default, so the
// data layer runs on its own.
struct FeSeams {
  // Console output; the console module replaces the default (the log).
  void (*write)(const char* text, int32_t length);
  // User-interrupt poll between printed elements; true when interrupted.
  bool (*pollAttn)();
  // The user's interrupt as it stands, without a look at the input (a key
  // typed ahead stays for its window); the executor raises it as an error.
  bool (*attnPending)();
  // A user message with its kind letter first ("TName too long").
  void (*message)(const char* text);
  // Execution trace, printed after a "def overwritten" line.
  void (*stackCrawl)();
  // Text of an operator's name, for printing operator values.
  bool (*opName)(uint16_t index, const char** text, int32_t* length);
  // Shows the busy cursor (the image writer; whoever asked ends the section).
  void (*showBusy)();
};
extern FeSeams feSeams;
// Puts every seam back to its default.
void feSeamsReset();

// Class instances (type 6) answer through the class registry. Each entry
// stands for one message to the instance's class; a null entry means the
// class does not answer (FE_UNIMPLEMENTED, or identity for the hash).
struct FeInstOps {
  void (*retain)(void* rec);
  void (*release)(void* rec);
  int (*hash)(void* rec, uint32_t* out);       // message 103
  const char* (*className)(void* rec);          // type name and "-%s-"
  int (*length)(void* rec, int32_t* out);       // message 112
  int (*maxLength)(void* rec, int32_t* out);    // message 113
  int (*getc)(void* rec, int32_t* ch);          // message 101
  int (*ungetc)(void* rec, int32_t ch);         // message 102
  int (*get)(const FeObj* inst, const FeObj* key, FeObj* out);          // message 107
  int (*put)(const FeObj* inst, const FeObj* key, const FeObj* value);  // message 108
  int (*inClass)(void* rec, const char* className);  // nonzero: in that class or below
};
extern FeInstOps feInstOps;

// File values (type 12): the body starts with FeBodyHead; the file module
// destroys it when its count reaches 0 and reads it character by character.
struct FeFileOps {
  void (*destroy)(FeFile* body);
  int (*getc)(FeObj* file, int32_t* ch);
  int (*ungetc)(FeObj* file, int32_t ch);
};
extern FeFileOps feFileOps;

// Formats into a 1024-byte buffer (longer output is cut) and writes it to
// the console (feConsoleWrite, so the aOut redirect sees it).
int feOutf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int feVOutf(const char* format, va_list ap);
