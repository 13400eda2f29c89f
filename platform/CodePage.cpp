/*
 * Converts text between UTF-8, which the program uses internally, and named code pages or UTF-16.
 * UTF-8 is decoded by one strict routine, Utf8Sequence, which the sanitizer, the UTF-16 conversion
 * and the iconv error handling share. Input that cannot be decoded or represented becomes '?'
 * instead of failing the call, so the conversions have no error result. The ANSI variants take
 * their code page from the environment at each call.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Names accepted here bypass iconv; the text is then only sanitized.
bool IsUtf8Name(const CString& name) {
  return name.CompareNoCase("UTF-8") == 0 || name.CompareNoCase("UTF8") == 0 || name.CompareNoCase("CP65001") == 0;
}

// Length of the valid UTF-8 sequence at text[at], 0 when it is not valid; its code point in cp.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length;
  // Smallest code point that needs this length; anything below it is an overlong encoding.
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
    return 0;
  }
  // Must come before the loop, which reads length - 1 bytes after the lead.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  // Refuses overlong forms such as C0 80, values above the Unicode range, and surrogates, which
  // are valid only in UTF-16.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Expects a code point already known to be valid. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3 and its low
// six bits are 0x29.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Walks the text: valid(sequence, cp) for each UTF-8 sequence, invalid() for each byte that starts none.
template <typename Valid, typename Invalid>
void ForEachUtf8(std::string_view text, Valid valid, Invalid invalid) {
  for (size_t at = 0; at < text.size();) {
    char32_t cp;
    size_t n = Utf8Sequence(text, at, cp);
    if (n == 0) {
      invalid();
      // Moves on by a single byte, so a valid sequence right after a broken one is still found. A
      // truncated E2 82 calls invalid() twice.
      at += 1;
    } else {
      valid(text.substr(at, n), cp);
      at += n;
    }
  }
}

// Valid UTF-8 with each invalid byte turned into '?'.
std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachUtf8(
      text, [&](std::string_view sequence, char32_t) { out.append(sequence); }, [&] { out += '?'; });
  return out;
}

// Converts with iconv; each input unit that cannot be converted (`unit` bytes from the failing
// position, or one UTF-8 sequence when `utf8Input`) becomes '?' in the output encoding.
std::string Iconv(std::string_view input, const char* from, const char* to, bool utf8Input, std::string_view question) {
  iconv_t cd = iconv_open(to, from);
  // An encoding name iconv does not know leaves the bytes unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  std::vector<char> buffer(4 * input.size() + 16);
  // iconv takes a non-const pointer but does not write to the input.
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    // Output produced before an error is kept too; in and inLeft already stand at the unit that
    // failed.
    out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    if (rc != static_cast<size_t>(-1)) break;
    // The output was saved above and dst starts again at the front of the buffer, so the
    // conversion resumes where it stopped.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one unit of input and emit '?'.
    size_t skip = 1;
    if (utf8Input) {
      char32_t cp;
      size_t offset = static_cast<size_t>(in - input.data());
      // A euro sign missing in the target code page is skipped as three bytes and gives one '?',
      // not three. Malformed input has length 0, so at least one byte is skipped and the loop
      // advances.
      skip = std::max<size_t>(1, Utf8Sequence(input, offset, cp));
    }
    skip = std::min(skip, inLeft);
    in += skip;
    inLeft -= skip;
    out.append(question);
    // Puts the converter back in its initial state before it goes on after the skipped unit.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

CString GetACPName() {
  // An empty variable counts as unset.
  const char* name = std::getenv("TROVANEL_ANSI_CODEPAGE");
  return CString(name && *name ? name : "UTF-8");
}

UINT GetACP() {
  CString name = GetACPName();
  if (IsUtf8Name(name)) return CP_UTF8;
  CString upper = name;
  upper.MakeUpper();
  if (upper.Find("ISO-8859-") == 0 || upper.Find("ISO8859-") == 0) {
    // Windows numbers the ISO 8859 parts from 28591, so ISO-8859-15 becomes 28605.
    return 28590u + static_cast<UINT>(std::atoi(upper.Mid(upper.ReverseFind('-') + 1)));
  }
  int digits = upper.FindOneOf("0123456789");
  // 0 means that the name gives no number. The first digits must not be followed by the first
  // dash: "WINDOWS-1252" and "CP1252" give 1252, while "KOI8-R" gives 0.
  if (digits < 0 || upper.Find('-') > digits) return 0;
  return static_cast<UINT>(std::strtoul(upper.Mid(digits), nullptr, 10));
}

std::string TextToCodePage(std::string_view utf8, const char* codePage) {
  if (IsUtf8Name(codePage)) return SanitizeUtf8(utf8);
  return Iconv(utf8, "UTF-8", codePage, true, "?");
}

CString CodePageToText(std::string_view bytes, const char* codePage) {
  if (IsUtf8Name(codePage)) return CString(SanitizeUtf8(bytes));
  return CString(Iconv(bytes, codePage, "UTF-8", false, "?"));
}

std::string TextToAnsi(std::string_view utf8) { return TextToCodePage(utf8, GetACPName()); }

CString AnsiToText(std::string_view ansi) { return CodePageToText(ansi, GetACPName()); }

std::u16string TextToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  ForEachUtf8(
      utf8,
      [&](std::string_view, char32_t cp) {
        if (cp >= 0x10000) {
          // Splits the 20 bits left into two surrogates: U+1F600 leaves 0xF600, which gives D83D
          // and DE00.
          cp -= 0x10000;
          out += static_cast<char16_t>(0xD800 + (cp >> 10));
          out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
          // Cannot write a lone surrogate, as Utf8Sequence refuses those code points.
          out += static_cast<char16_t>(cp);
        }
      },
      [&] { out += u'?'; });
  return out;
}

CString Utf16ToText(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t at = 0; at < utf16.size(); ++at) {
    char32_t unit = utf16[at];
    // The length is tested before the next unit is read, so a high surrogate at the end falls
    // through to '?'.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 && utf16[at + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[at + 1] - 0xDC00));
      // Steps over the low surrogate that was just used.
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += '?';
    } else {
      AppendUtf8(out, unit);
    }
  }
  return CString(std::move(out));
}

std::string TextToUtf16LE(std::string_view utf8) {
  std::u16string units = TextToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t unit : units) {
    // Shifting instead of copying memory gives low byte first on any host; no byte-order mark is
    // written.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

CString Utf16LEToText(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte is ignored.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    // The unsigned casts keep bytes from 0x80 up from being sign-extended into the other half.
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return Utf16ToText(units);
}
