/*
 * Turns the request's bytes into a PickRequest, the chosen path into the answer's bytes, and
 * filter texts into what the dialogs need. pickParseRequest reads the NUL-ended fields in their
 * fixed order through one offset that field moves on. pickNulField expects text that
 * pickConvertFilter has already converted. Nothing is kept between calls.
 */
#include "filepicker/pickreq.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The text from `at` to its NUL; nothing when no NUL follows in the message.
std::optional<std::string> field(std::span<const uint8_t> message, size_t* at) {
  if (*at >= message.size()) return std::nullopt;
  auto begin = message.begin() + static_cast<ptrdiff_t>(*at);
  auto nul = std::find(begin, message.end(), uint8_t{0});
  if (nul == message.end()) return std::nullopt;
  std::string text(begin, nul);
  *at += text.size() + 1;
  return text;
}

}  // namespace

std::optional<PickRequest> pickParseRequest(std::span<const uint8_t> message) {
  if (message.empty()) return std::nullopt;
  PickRequest r;
  r.mode = static_cast<char>(message[0]);
  size_t at = 1;
  auto filter = field(message, &at);
  auto title = field(message, &at);
  auto folder = field(message, &at);
  auto owner = field(message, &at);
  // A field that fails leaves the offset where it was, so those after it fail too and one test
  // here covers all four.
  if (!filter || !title || !folder || !owner) return std::nullopt;
  int32_t handle = 0;
  auto [end, error] = std::from_chars(owner->data(), owner->data() + owner->size(), handle);
  // The whole text must be a number in range: "123" gives 123, while "12x" or an empty text leaves
  // the owner 0.
  if (error == std::errc{} && end == owner->data() + owner->size()) r.owner = handle;
  r.filter = std::move(*filter);
  r.title = std::move(*title);
  r.folder = std::move(*folder);
  if (r.mode != 'O') {
    auto file = field(message, &at);
    if (!file) return std::nullopt;
    r.file = std::move(*file);
  }
  return r;
}

std::string pickDefaultExtension(std::string_view filter) {
  size_t bar = filter.substr(0, 100).find('|');
  if (bar == std::string_view::npos || bar + 2 > filter.size()) return {};
  // "Text|*.txt|All|*.*" has its first bar at 4, so the rest starts at 6 and ".txt" comes out.
  std::string_view rest = filter.substr(bar + 2);
  return std::string(rest.substr(0, rest.find('|')));
}

std::string pickConvertFilter(std::string_view filter) {
  std::string out(filter);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == ':' || c == '|'; }, '\0');
  out.append(2, '\0');
  return out;
}

std::string pickCutAtNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string pickNulField(std::string_view converted, int n) {
  if (converted.empty() || n < 1) return {};
  size_t at = 0;
  // Each pair is two strings, so pair 3 starts after four NULs.
  for (int skip = 2 * (n - 1); skip > 0; --skip) {
    size_t nul = converted.find('\0', at);
    if (nul == std::string_view::npos) return {};
    at = nul + 1;
  }
  // A NUL here is the end of the list or an empty description; both give nothing.
  if (at >= converted.size() || converted[at] == '\0') return {};
  size_t first = converted.find('\0', at);
  if (first == std::string_view::npos) return std::string(converted.substr(at));
  size_t second = converted.find('\0', first + 1);
  return std::string(converted.substr(at, second == std::string_view::npos ? std::string_view::npos : second - at));
}

std::array<uint8_t, kPickerMessageSize> pickAnswer(std::string_view path) {
  std::array<uint8_t, kPickerMessageSize> out{};
  if (path.size() < out.size()) std::memcpy(out.data(), path.data(), path.size());
  return out;
}
