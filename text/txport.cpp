#include "text/txport.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fe/obj.h"
#include "base/message.h"
#include "base/mifile.h"
#include "classes/clstool.h"
#include "model/gobj.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "text/txedit.h"
#include "text/txlayout.h"
#include "text/txline.h"

// An export never writes over the target: the characters go to a new
// sibling made exclusively, which replaces the target by a rename only
// after every call on it succeeded; on any failure the sibling goes and
// the target is as it was.

namespace {

int openNew(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY); }
bool replace(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

constexpr TxFileSeams kRealFiles = {.open = openNew, .write = _write, .commit = _commit, .close = _close,
                                    .rename = replace};

// Keeps what the insertion walk would take as a key: backspace would delete
// the user's text and 0x01 would start a layout escape.
int32_t dropControls(char* chunk, int32_t n) {
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(chunk[i]);
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') continue;
    chunk[kept++] = chunk[i];
  }
  return kept;
}

long fileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

// One line of a paragraph: [start, end).
struct LineSpan {
  int32_t start, end;
};

// The lines the measuring walk lays out, per paragraph, for a text whose
// line cache does not hold them. The walk hands out pieces only; a line is
// the pieces at one depth and runs to the next line's start, so its
// trailing spaces are kept as the cache keeps them.
struct Walked {
  TextObj* text;
  std::vector<TextPara*> paras;
  std::vector<std::vector<LineSpan>> lines;
  int32_t lastPara = -1;
  double lastDepth = 0;
};
Walked* walked = nullptr;

int32_t onPiece(GObj*, Style*, const char* chars, int32_t count, double, double depth, double, double, double,
                const double*) {
  Walked& w = *walked;
  for (size_t k = 0; k < w.paras.size(); ++k) {
    const TextPara* p = w.paras[k];
    if (!p->text || chars < p->text || chars + count > p->text + p->length) continue;
    const auto at = static_cast<int32_t>(chars - p->text);
    auto& spans = w.lines[k];
    if (w.lastPara != static_cast<int32_t>(k) || depth != w.lastDepth || spans.empty()) {
      if (!spans.empty()) spans.back().end = at;
      // The first line holds whatever comes before its first piece.
      spans.push_back(LineSpan{spans.empty() ? 0 : at, p->length});
    }
    w.lastPara = static_cast<int32_t>(k);
    w.lastDepth = depth;
    return 0;
  }
  return 0;
}

std::vector<TextPara*> parasOf(const TextObj* t) {
  std::vector<TextPara*> out;
  if (TextPara* p = t->firstPara) do {
      out.push_back(p);
      p = p->next;
    } while (p != t->firstPara);
  return out;
}

std::vector<std::vector<LineSpan>> cachedLines(const std::vector<TextPara*>& paras) {
  std::vector<std::vector<LineSpan>> out(paras.size());
  for (size_t k = 0; k < paras.size(); ++k) {
    int32_t count = 0;
    txLineFind(paras[k], 0, &count);
    for (int32_t i = 0; i < count; ++i) {
      const TxLine* l = txLineFind(paras[k], i, nullptr);
      const int32_t from = std::clamp<int32_t>(l->start, 0, paras[k]->length);
      out[k].push_back(LineSpan{from, std::clamp<int32_t>(l->start + l->length, from, paras[k]->length)});
    }
  }
  return out;
}

std::vector<std::vector<LineSpan>> measuredLines(TextObj* t, const std::vector<TextPara*>& paras) {
  Walked w{t, paras, std::vector<std::vector<LineSpan>>(paras.size())};
  walked = &w;
  txDxfText(&t->g, onPiece);
  walked = nullptr;
  return std::move(w.lines);
}

}  // namespace

TxFileSeams txFileSeams = kRealFiles;
void txFileSeamsReset() { txFileSeams = kRealFiles; }

int32_t txImportFile(TextObj* t, const char* path, int32_t length, int32_t mode) {
  std::FILE* f = mi_fopen(path, length, "r");
  if (!f) return -1;
  classToolSeams.busy(true);
  txSetInsertMode(mode & kTxImportJoinLines);
  long size = fileSize(f);
  if (size > kTxImportMax) {
    char limit[24];
    std::snprintf(limit, sizeof limit, "%ld", static_cast<long>(kTxImportMax));
    uError(0, "WFile size greater than ^0, text partially imported.", limit);
    size = kTxImportMax;
  }
  int32_t rc = 0;
  int32_t done = 0;
  char chunk[kTxImportChunk];
  while (done < size && !classToolSeams.spin(kTxImportSpin)) {
    const int32_t want = static_cast<int32_t>(std::min<long>(kTxImportChunk, size - done));
    const auto n = static_cast<int32_t>(std::fread(chunk, 1, static_cast<size_t>(want), f));
    const int32_t kept = dropControls(chunk, n);
    if (kept > 0) {
      const int32_t answer = objTextIns(&t->g, chunk, kept);
      if (answer == FE_LIMITCHECK) rc = answer;
    }
    done += n;
    if (rc != 0 || classToolSeams.spin(kTxImportSpin) || n < want) break;
  }
  txSetInsertMode(kTxInsertFast);
  std::fclose(f);
  classToolSeams.busy(false);
  return rc;
}

void txExportString(TextObj* t, int32_t flags, std::string* out) {
  out->clear();
  const std::vector<TextPara*> paras = parasOf(t);
  if (!(flags & kTxExportLines)) {
    for (size_t k = 0; k < paras.size(); ++k) {
      if (k) *out += '\n';
      if (paras[k]->text) out->append(paras[k]->text, paras[k]->length);
    }
    return;
  }
  // Only the edited text's cache holds lines.
  const bool cached = txIsEdited(t) && (t->flags & kTxCached);
  const auto lines = cached ? cachedLines(paras) : measuredLines(t, paras);
  for (size_t k = 0; k < paras.size(); ++k) {
    if (k) *out += '\n';
    const TextPara* p = paras[k];
    if (lines[k].empty()) {
      if (p->text) out->append(p->text, p->length);
      *out += '\n';
      continue;
    }
    for (const LineSpan& l : lines[k]) {
      out->append(p->text + l.start, static_cast<size_t>(l.end - l.start));
      *out += '\n';
    }
  }
}

int32_t txExportFile(TextObj* t, const char* path, int32_t length, int32_t flags, int32_t* status) {
  *status = 0;
  if (!path || length < 0 || length > kMiPathMax) return -1;
  const std::string target(path, static_cast<size_t>(length));
  std::string chars;
  if (flags & kTxExportSelection) {
    GObj* copy = nullptr;
    if (objTextCopySel(&t->g, &copy) != 0 || !txOf(copy)) {
      if (copy) objFree(copy);
      *status = kTxExportEmptySelection;
    } else {
      txExportString(txOf(copy), flags, &chars);
      objFree(copy);
    }
  } else {
    txExportString(t, flags, &chars);
  }
  return txWriteReplacing(target, chars);
}

int32_t txWriteReplacing(const std::string& target, const std::string& chars) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".~kx" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
    fd = txFileSeams.open(temp.c_str());
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return -1;
  const auto size = static_cast<uint32_t>(chars.size());
  bool ok = txFileSeams.write(fd, chars.data(), size) == static_cast<int>(size);
  ok = txFileSeams.commit(fd) == 0 && ok;
  ok = txFileSeams.close(fd) == 0 && ok;
  ok = ok && txFileSeams.rename(temp.c_str(), target.c_str());
  if (!ok) {
    _unlink(temp.c_str());
    return 1;
  }
  return 0;
}
