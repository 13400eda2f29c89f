/*
 * Formats a log line in one pass over the format, copying the literal text and converting plain
 * integers, characters and strings directly. The first conversion it does not handle ends the
 * pass; the partial text is then cut off and the whole format goes to the C library. That second
 * attempt needs the arguments from their start, so the pass walks a copy of the list.
 */
#include "commonlibcpp/log/LogFormat.h"

#include <cstddef>
#include <cstring>

namespace {

enum class Length { none, hh, h, l, ll, z };

// The length modifier at p, moving p past it.
Length ReadLength(const char*& p) {
  switch (*p) {
    case 'h':
      ++p;
      if (*p == 'h') {
        ++p;
        return Length::hh;
      }
      return Length::h;
    case 'l':
      ++p;
      if (*p == 'l') {
        ++p;
        return Length::ll;
      }
      return Length::l;
    case 'z': ++p; return Length::z;
    default: return Length::none;
  }
}

// Arguments narrower than int arrive promoted to int, so hh and h read an int and cast it back:
// 300 under %hhd gives 44. The list is passed by reference so that the next conversion continues
// after this argument.
long long SignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::hh: return static_cast<signed char>(va_arg(args, int));
    case Length::h: return static_cast<short>(va_arg(args, int));
    case Length::l: return va_arg(args, long);
    case Length::ll: return va_arg(args, long long);
    case Length::z: return va_arg(args, ptrdiff_t);
    default: return va_arg(args, int);
  }
}

unsigned long long UnsignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::hh: return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::h: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::l: return va_arg(args, unsigned long);
    case Length::ll: return va_arg(args, unsigned long long);
    case Length::z: return va_arg(args, size_t);
    default: return va_arg(args, unsigned);
  }
}

// The base is a constant of each instance, so the divisions become multiplications and shifts.
template <unsigned base>
void AppendDigits(std::string& out, unsigned long long value, const char* digits, bool negative) {
  // Filled from the end. A 64-bit value has at most 20 decimal digits, 21 characters with the
  // sign, so 24 are enough.
  char text[24];
  char* end = text + sizeof text;
  char* at = end;
  // Tests after the first digit, so that zero yields "0" and not an empty text.
  do *--at = digits[value % base];
  while (value /= base);
  if (negative) *--at = '-';
  out.append(at, static_cast<size_t>(end - at));
}

// One conversion after its "%" at p; false for one this formatter leaves to the C library.
bool AppendConversion(std::string& out, const char*& p, va_list& args) {
  Length length = ReadLength(p);
  char conversion = *p++;
  switch (conversion) {
    case 'd':
    case 'i': {
      long long value = SignedArgument(length, args);
      // Negated as unsigned, since the smallest long long has no positive counterpart and negating
      // it as signed would overflow. For -5 the result is 5, and AppendDigits puts the sign back.
      unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
      AppendDigits<10>(out, magnitude, "0123456789", value < 0);
      return true;
    }
    case 'u': AppendDigits<10>(out, UnsignedArgument(length, args), "0123456789", false); return true;
    case 'x': AppendDigits<16>(out, UnsignedArgument(length, args), "0123456789abcdef", false); return true;
    case 'X': AppendDigits<16>(out, UnsignedArgument(length, args), "0123456789ABCDEF", false); return true;
    case 'c':
      if (length != Length::none) return false;
      out += static_cast<char>(va_arg(args, int));
      return true;
    case 's': {
      if (length != Length::none) return false;
      const char* text = va_arg(args, const char*);
      if (!text) return false;
      out += text;
      return true;
    }
    default: return false;
  }
}

}  // namespace

void AppendLogFormat(CString& out, const char* format, va_list args) {
  if (!format) return;
  std::string& text = out.str();
  size_t start = text.size();
  va_list walk;
  va_copy(walk, args);
  bool plain = true;
  for (const char* p = format; *p && plain;) {
    const char* percent = std::strchr(p, '%');
    if (!percent) {
      text += p;
      break;
    }
    text.append(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    if (*p == '%') {
      text += '%';
      ++p;
    } else {
      plain = AppendConversion(text, p, walk);
    }
  }
  va_end(walk);
  if (plain) return;
  // Drops only what this call added; text that was in out before stays.
  text.resize(start);
  out.AppendFormatV(format, args);
}
