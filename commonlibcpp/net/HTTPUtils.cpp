/*
 * Converts between HTTP text and values: percent coding, UTF-8 checking, dates, MIME types and
 * header pairs. The functions share constant tables and keep no state between calls. UrlDecode
 * yields raw bytes without judging their encoding, which DecodeUtf8Bytes can then check. The short
 * day and month names serve both directions: they are indexed by number when formatting and
 * searched by word when parsing.
 */
#include "commonlibcpp/net/HTTPUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Array.h"


namespace {

// Gives -1 for NUL too, which UrlDecode relies on to stop at the end of its text.
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629), 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as negative.
  // The text must not be empty, since byte(0) is read at once.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return lead == 0 ? 0 : 1;
  size_t length;
  unsigned value, minimum;
  // The gaps between the ranges are refusals: 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1
  // could start only overlong forms, and 0xF5 upwards would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to length bytes.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Six bits are added per continuation byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  // The lead byte alone does not exclude these: E0 80 AF has a valid shape but gives 0x2F, below
  // 0x800, and ED A0 80 gives the surrogate 0xD800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

// The order is fixed: the index is the wDayOfWeek value, with Sunday as 0.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int DayOfWeek(const CString& word) {
  for (int i = 0; i < 7; ++i) {
    if (word.CompareNoCase(kDayNames[i]) == 0 || word.CompareNoCase(kLongDayNames[i]) == 0) return i;
  }
  return -1;
}

// Counts from 1, as wMonth does, and knows the three-letter names only; a full name such as
// "November" gives -1.
int Month(const CString& word) {
  for (int i = 0; i < 12; ++i) {
    if (word.CompareNoCase(kMonthNames[i]) == 0) return i + 1;
  }
  return -1;
}

// The words of the text between any of the delimiters (runs count as one).
CStringArray Words(const char* text, const char* delimiters) {
  CStringArray words;
  CString source(text);
  int position = 0;
  // The end is told by a negative position, not by an empty word.
  for (CString word = source.Tokenize(delimiters, position); position >= 0;
       word = source.Tokenize(delimiters, position)) {
    words.Add(word);
  }
  return words;
}

struct MimeRow {
  const char* extension;
  const char* type;
};

// Searched from the top without regard to case. The dot in "TAR.GZ" is part of the key, so that
// row matches only when the caller passes both parts of the extension.
const MimeRow kMimeTypes[] = {
    {"AU", "audio/basic"}, {"BIN", "application/octet-stream"}, {"BMP", "image/bmp"},
    {"DOC", "application/msword"}, {"CSS", "text/css"}, {"EPS", "application/postscript"},
    {"EXE", "application/octet-stream"}, {"GIF", "image/gif"}, {"HLP", "application/winhelp"},
    {"HTM", "text/html"}, {"HTML", "text/html"}, {"JPG", "image/jpeg"},
    {"JS", "application/x-javascript"}, {"MDB", "application/x-msaccess"}, {"MID", "audio/midi"},
    {"MIDI", "audio/midi"}, {"MOV", "video/quicktime"}, {"MP3", "audio/x-mpeg"},
    {"MPE", "video/mpeg"}, {"MPEG", "video/mpeg"}, {"MPG", "video/mpeg"},
    {"PDF", "application/pdf"}, {"POT", "application/vnd.ms-powerpoint"}, {"PPS", "application/vnd.ms-powerpoint"},
    {"PPT", "application/vnd.ms-powerpoint"}, {"PS", "application/postscript"}, {"PUB", "application/x-mspublisher"},
    {"QT", "video/quicktime"}, {"RA", "audio/x-pn-realaudio"}, {"RAM", "audio/x-pn-realaudio"},
    {"RPM", "audio/x-pn-realaudio"}, {"RTF", "application/rtf"}, {"SND", "audio/basic"},
    {"TAR", "application/x-tar"}, {"TEX", "application/x-tex"}, {"TIF", "image/tiff"},
    {"TIFF", "image/tiff"}, {"TXT", "text/plain"}, {"TTF", "application/x-font-ttf"},
    {"WAV", "audio/x-wave"}, {"WI", "image/wavelet"}, {"WMF", "application/x-msmetafile"},
    {"WRI", "application/x-mswrite"}, {"XLS", "application/vnd.ms-excel"}, {"ZIP", "application/zip"},
    {"TAR.GZ", "application/x-zip"}, {"TGZ", "application/x-zip"}, {"GZ", "application/x-zip"},
};

}  // namespace

// Works in a single pass, so decoded characters are not examined again: "%2541" becomes "%41", not
// "A", and "%2B" gives a real plus sign.
BOOL UrlDecode(const char* text, CString& decoded) {
  decoded.Empty();
  for (const char* p = text ? text : ""; *p; ++p) {
    char ch = *p;
    // The && order keeps the reads inside the text: when p[1] is the terminating NUL, HexValue
    // gives -1 and p[2] is not touched.
    if (ch == '+') {
      ch = ' ';
    } else if (ch == '%' && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
      ch = static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
      // Skips the two digits; the loop's own ++p then passes the '%'.
      p += 2;
      if (ch == 0) return FALSE;
    }
    decoded.AppendChar(ch);
  }
  return TRUE;
}

// Checks one sequence at a time and assigns text only after the last has passed, so a bad byte
// near the end cannot leave a partial result.
BOOL DecodeUtf8Bytes(const CString& bytes, CString& text) {
  std::string_view rest(bytes.str());
  while (!rest.empty()) {
    size_t length = Utf8SequenceLength(rest);
    if (length == 0) {
      text.Empty();
      return FALSE;
    }
    rest.remove_prefix(length);
  }
  text = bytes;
  return TRUE;
}

CString UrlEncode(const char* text) {
  static const char kKept[] = "!$'()*+,-._";
  CString encoded;
  for (const char* p = text ? text : ""; *p; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    // The 0x80 test keeps isalnum from classing high bytes as letters in some locales. The strchr
    // call would also match a NUL, but the loop ends before one gets here.
    if ((byte < 0x80 && std::isalnum(byte)) || std::strchr(kKept, byte)) {
      encoded.AppendChar(static_cast<char>(byte));
    } else {
      encoded.AppendFormat("%%%02X", byte);
    }
  }
  return encoded;
}

CString FormatHttpDate(const SYSTEMTIME& time) {
  CString text;
  // Both remainders keep the table index in range; for months, 1 gives 12 % 12 = 0 (Jan) and 12
  // gives 23 % 12 = 11 (Dec).
  text.Format("%s, %02d %s %04d %02d:%02d:%02d GMT", kDayNames[time.wDayOfWeek % 7], time.wDay,
              kMonthNames[(time.wMonth + 11) % 12], time.wYear, time.wHour, time.wMinute, time.wSecond);
  return text;
}

// Leaves time untouched on FALSE, as it is written only after the word count and both names have
// been accepted.
BOOL ParseHttpDate(const char* text, SYSTEMTIME& time) {
  if (!text || std::strlen(text) <= 5) return FALSE;
  // The fourth character tells the forms apart: ',' in "Sun, 06 Nov 1994", ' ' in "Sun Nov  6
  // 1994", and a letter of the long day name in "Sunday, 06-Nov-94". The length test above makes
  // this read valid.
  char form = text[3];
  CStringArray words = Words(text, form == ',' || form == ' ' ? ", :" : ", :-");
  if (words.GetSize() < 7) return FALSE;
  // Positions of day, month, year, hour, minute and second among the seven words.
  static const int kRfc[] = {1, 2, 3, 4, 5, 6};
  // asctime puts the month before the day and the year last: "Sun Nov  6 08:49:37 1994" gives day
  // at 2, month at 1 and year at 6.
  static const int kAsc[] = {2, 1, 6, 3, 4, 5};
  const int* at = form == ' ' ? kAsc : kRfc;
  int dayOfWeek = DayOfWeek(words[0]), month = Month(words[at[1]]);
  if (dayOfWeek < 0 || month < 0) return FALSE;
  int year = std::atoi(words[at[2]]);
  // Only the long-day form has two-digit years: 94 becomes 1994 and 49 becomes 2049, while a year
  // of 100 or more stays as it is.
  if (form != ',' && form != ' ') year += year < 50 ? 2000 : (year < 100 ? 1900 : 0);
  time = SYSTEMTIME{};
  time.wDayOfWeek = static_cast<WORD>(dayOfWeek);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(std::atoi(words[at[0]]));
  time.wYear = static_cast<WORD>(year);
  time.wHour = static_cast<WORD>(std::atoi(words[at[3]]));
  time.wMinute = static_cast<WORD>(std::atoi(words[at[4]]));
  time.wSecond = static_cast<WORD>(std::atoi(words[at[5]]));
  return TRUE;
}

CString GetMimeTypeFromExtension(const char* extension) {
  if (!extension || !*extension) return "text/plain";
  for (const MimeRow& row : kMimeTypes) {
    if (CString(extension).CompareNoCase(row.extension) == 0) return row.type;
  }
  return "application/octet-stream";
}

BOOL SplitNameValue(const CString& line, char separator, CString& name, CString& value, BOOL stripQuotes) {
  int at = line.Find(separator);
  if (at < 0) return FALSE;
  // The name is overwritten before the value is cut out, so name must not be the same object as
  // line.
  name = line.Left(at);
  value = line.Mid(at + 1);
  value.TrimLeft();
  if (stripQuotes) {
    if (!value.IsEmpty() && value[0] == '"') value.Delete(0);
    // Emptiness is tested again because a value of a single '"' has just lost its only character.
    // The end is not trimmed first, so a blank after the closing quote keeps that quote.
    if (!value.IsEmpty() && value[value.GetLength() - 1] == '"') value.Truncate(value.GetLength() - 1);
  }
  return TRUE;
}
