/*
 * Converts between CP932 and UTF-8 with iconv, through one converter per direction held per thread
 * and opened on first use. The public functions return ASCII-only input unchanged without touching
 * iconv. Otherwise they run the shared Convert loop, strictly for the optional-returning pair and
 * lossily for Cp932ToUtf8Lossy, which falls back to replacing every non-ASCII byte with '?' when
 * the converter could not be opened. IsValidUtf8 is a separate hand-written check that needs no
 * converter.
 */
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace serenade::platform {
namespace {

// iconv descriptors are not safe to share between threads, so each thread
// keeps its own pair, opened on first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible. On an invalid or unconvertible sequence
  // either stops (strict) or writes '?' and skips one byte (lossy).
  bool Convert(std::string_view in, std::string& out, bool lossy) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    // Resets any shift state a previous call may have left in this thread's descriptor.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof(buffer);
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, sizeof(buffer) - dstLeft);
      if (r == static_cast<size_t>(-1)) {
        // E2BIG only means the 1024-byte buffer filled; its contents were already appended, so the
        // loop continues from where iconv stopped.
        if (errno == E2BIG) continue;
        if (!lossy) return false;
        // Any other error, including a sequence cut off at the end of the input, costs one '?' and
        // one input byte, and the state is reset before retrying.
        out.push_back('?');
        ++src;
        --srcLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof(buffer);
    // Flushing with a null input writes any closing shift sequence the target encoding needs.
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof(buffer) - dstLeft);
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}

Converter& ToCp932() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
  std::string out;
  if (!ToUtf8().Convert(cp932, out, false)) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  if (!ToCp932().Convert(utf8, out, false)) return std::nullopt;
  return out;
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
  std::string out;
  if (!ToUtf8().Convert(cp932, out, true)) {
    out.clear();
    for (unsigned char c : cp932) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len;
    unsigned min;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Rejects overlong forms, code points past U+10FFFF and surrogates. For example, C0 80 decodes
    // to 0, which is below the two-byte minimum of 0x80, so it fails.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace serenade::platform
