/*
 * Turns JSON text into a tree of nodes, prints trees back as text, and builds, edits, copies and
 * frees them. Each node holds its children as a doubly linked list; Parser fills such lists by
 * recursive descent, and Printer walks them into a Writer's growing buffer. The exported functions
 * wrap these two and a few list helpers. Memory goes through one replaceable pair of hooks, and a
 * failed parse leaves its position in a per-thread variable. Flag bits beside the type code say
 * whether a node owns its key, its text and its children, and deletion relies on them.
 */
#include "commonlibcpp/base/JSonNode.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace {

// Nodes, texts and print buffers come from g_allocate and go back through g_free. A block must be
// released by the partner of the function that made it, so the pair has to be set before the first
// tree or text is made.
void* (*g_allocate)(size_t) = std::malloc;
void (*g_free)(void*) = std::free;

// Points into the text being parsed, so it means nothing once that text is gone. Being per thread,
// it keeps parses on different threads from overwriting each other's position.
thread_local const char* t_errorPos = nullptr;

// Deeper nesting than this fails to parse, so that hostile text cannot exhaust the stack.
const int kMaxDepth = 1000;
// An absolute tolerance, not a relative one: a value as small as 1e-17 is within it of the integer
// 0 and prints as 0.
const double kEpsilon = 2.220446049250313e-16;
// The printers' first buffer: an administration request or reply fits without growing.
const size_t kPrintCapacity = 1024;

// The low byte is the type code; the ownership flags lie above it and have to be masked off before
// comparing with a code.
int TypeCode(const JSonNode* node) { return node->type & 0xFF; }

// The zeroed node has no links, key, text or children, so JSonDelete can take it at any stage of
// being filled.
JSonNode* NewNode(int type) {
  auto* node = static_cast<JSonNode*>(g_allocate(sizeof(JSonNode)));
  if (node) {
    std::memset(node, 0, sizeof(JSonNode));
    node->type = type;
  }
  return node;
}

char* CopyText(const char* text) {
  size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(g_allocate(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// A key marked const belongs to the caller or lies in the node's own block, so it is not freed.
// Clearing the mark matters as well: a key set afterwards counts as owned until marked otherwise.
void FreeKey(JSonNode* node) {
  if (!(node->type & JSonStringIsConst)) g_free(node->key);
  node->key = nullptr;
  node->type &= ~JSonStringIsConst;
}

// Converting an out-of-range double to int is undefined, so such values, and NaN, which fails both
// comparisons, give INT_MIN. The bounds lie one beyond the int range because the cast drops the
// fraction: 2147483647.9 still gives 2147483647.
int IntegerView(double value) {
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : INT_MIN;
}

// Keeps the two views of a number in step; Printer::Number compares them to decide whether the
// value prints as an integer.
void SetNumber(JSonNode* node, double value) {
  node->valueDouble = value;
  node->valueInt = IntegerView(value);
}

// Folds ASCII letters whatever the locale; the bytes of multi-byte UTF-8 characters stay as they
// are and so must match exactly.
char FoldAZ(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Both keys must reach their NUL together: "Name" matches "NAME", while "ab" and "abc" part where
// a NUL meets 'c'.
bool KeysMatch(const char* a, const char* b) {
  for (; FoldAZ(*a) == FoldAZ(*b); ++a, ++b) {
    if (!*a) return true;
  }
  return false;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Takes any byte from 1 to 32 as whitespace, which is wider than JSON's four characters. The
// unsigned cast keeps bytes from 0x80 up from looking negative and being skipped.
const char* SkipWhitespace(const char* p) {
  while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
  return p;
}

// ---- Parsing ----

// A parsed member's or item's node with room behind it for its key and text value, so that one
// allocation serves the three; the key is then marked as not owned and the value as inline.
JSonNode* NewNodeWithText(size_t room) {
  auto* node = static_cast<JSonNode*>(g_allocate(sizeof(JSonNode) + room));
  // Just the node is cleared; the room behind it stays undefined until Unescape writes the texts
  // with their terminators.
  if (node) std::memset(node, 0, sizeof(JSonNode));
  return node;
}

char* TextRoom(JSonNode* node) { return reinterpret_cast<char*>(node + 1); }

// Bytes that stop the scan of a string literal's body: its quote, an escape, the text's NUL.
struct StringStops {
  bool stops[256] = {};
  StringStops() { stops[0] = stops[static_cast<unsigned char>('"')] = stops[static_cast<unsigned char>('\\')] = true; }
};
const StringStops kStringStops;

// Texts are scanned eight bytes at a time up to the bytes that stop a scan, never past the text's end.
const uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// Copied rather than read through a cast pointer, because p may have any alignment. The byte order
// does not matter, as the tests on the word ask whether a byte occurs, not where.
uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The xor turns a matching byte into 0, and subtracting 1 from it borrows and sets its top bit:
// 0x22 against 0x22 gives 0x00, then 0xFF. Masking with ~x drops bytes whose top bit was set
// already. A borrow can mark a wrong byte just above a real match, so the yes or no is exact
// though the position would not be.
bool HasByte(uint64_t word, unsigned char byte) {
  uint64_t x = word ^ (kOnes * byte);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// The same trick with 0x20: a byte below it borrows, as 0x1F - 0x20 gives 0xFF, while 0x20 itself
// gives 0. Bytes from 0x80 up are masked out, so UTF-8 text does not count as control characters.
bool HasControl(uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighs) != 0; }

// Reads one text by recursion: Value goes to Array or Object, these share Members, and Members
// returns to Value for each child that is not a string. The methods that read a value give the
// position after it, or null once Fail has recorded where it went wrong; callers pass the null up
// untouched, so the innermost position survives.
class Parser {
 public:
  // end: the text's terminating NUL.
  explicit Parser(const char* end) : m_end(end) {}
  // Expects p on the value's first character, with whitespace already skipped.
  const char* Value(JSonNode* item, const char* p);

 private:
  const char* Fail(const char* at) {
    t_errorPos = at;
    return nullptr;
  }
  const char* String(const char* p, char** target);
  const char* Number(JSonNode* item, const char* p);
  const char* Array(JSonNode* item, const char* p);
  const char* Object(JSonNode* item, const char* p);
  // The members between the opening character at p and `close`, each read by member(p), which
  // gives the linked child and the position after it.
  template <class Member>
  const char* Members(JSonNode* item, const char* p, char close, Member member);
  // An item or member value at p into a new node with `room` bytes behind it (a string value's
  // text joins them); null on failure.
  JSonNode* NewChild(const char* p, size_t room, const char*& after);
  const char* ChildValue(JSonNode* child, const char* p);
  static void Link(JSonNode* parent, JSonNode*& last, JSonNode* child);
  // The closing quote of the string literal whose body starts at p, or the text's end; escaped
  // tells whether the body holds an escape.
  const char* StringEnd(const char* p, bool& escaped) const;

  // Bounds the eight-byte loads and the last scan steps of StringEnd.
  const char* m_end;
  // The number of non-empty arrays and objects now open. A failure leaves it raised, which does no
  // harm because the failure ends the parse.
  int m_depth = 0;
};

const char* Parser::StringEnd(const char* p, bool& escaped) const {
  escaped = false;
  // Each round passes whole words without a quote or backslash, then goes byte by byte to the
  // stop. The byte loop also covers the last few bytes, where a word load would run past the text.
  for (;;) {
    while (m_end - p >= 8 && !HasByte(Load8(p), '"') && !HasByte(Load8(p), '\\')) p += 8;
    while (!kStringStops.stops[static_cast<unsigned char>(*p)]) ++p;
    if (*p != '\\') return p;
    escaped = true;
    // Steps over the escaped character too, so that the quote in \" does not end the literal. A
    // backslash that is the last character of the text moves one byte, onto the NUL and not beyond
    // it.
    p += p[1] ? 2 : 1;
  }
}

// Four hexadecimal digits before end; 0 when they are not all there.
unsigned Hex4(const char* p, const char* end) {
  if (end - p < 4) return 0;
  unsigned code = 0;
  for (int i = 0; i < 4; ++i) {
    char ch = p[i];
    // 16 is no hexadecimal digit, so it marks any other character for the test below.
    unsigned digit = IsDigit(ch)                ? static_cast<unsigned>(ch - '0')
                     : (ch >= 'A' && ch <= 'F') ? static_cast<unsigned>(ch - 'A' + 10)
                     : (ch >= 'a' && ch <= 'f') ? static_cast<unsigned>(ch - 'a' + 10)
                                                : 16u;
    if (digit > 15) return 0;
    code = code * 16 + digit;
  }
  return code;
}

// Writes one to four bytes by the size of the code and returns the position after them, adding no
// NUL. For 0x20AC the three-byte branch gives E2 82 AC.
char* PutUtf8(char* out, unsigned code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

const char* Skip4(const char* p, const char* end) { return end - p < 4 ? end : p + 4; }

// The escape after "\u" at p, never reading past the string's end: the character of the code
// (a surrogate pair giving one character) as UTF-8; nothing for 0, a lone or broken surrogate.
const char* UnicodeEscape(const char* p, const char* end, char*& out) {
  unsigned code = Hex4(p, end);
  p = Skip4(p, end);
  // The digits are already passed, so a rejected escape vanishes from the text instead of failing
  // the parse. Dropping code 0 also keeps a NUL out of the middle of a NUL-terminated value.
  if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) return p;
  if (code >= 0xD800 && code <= 0xDBFF) {
    // What follows a lone high surrogate is left unread and is taken as ordinary text.
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return p;
    unsigned low = Hex4(p + 2, end);
    p = Skip4(p + 2, end);
    if (low < 0xDC00 || low > 0xDFFF) return p;
    // Each half gives ten bits: D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and adding 0x10000
    // makes 0x1F600.
    code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
  }
  out = PutUtf8(out, code);
  return p;
}

// The text of the body [begin, end) with its escapes resolved (escaped: it has some), and a NUL, into
// out; an escape never takes more bytes than its text, so end - begin + 1 bytes are room enough.
void Unescape(const char* begin, const char* end, bool escaped, char* out) {
  if (!escaped) {
    std::memcpy(out, begin, static_cast<size_t>(end - begin));
    out[end - begin] = '\0';
    return;
  }
  for (const char* s = begin; s < end;) {
    const char* plain = s;
    while (s < end && *s != '\\') ++s;
    std::memcpy(out, plain, static_cast<size_t>(s - plain));
    out += s - plain;
    // Reached when the plain run went to the end, or when a single backslash is all that is left;
    // that backslash is dropped.
    if (s + 1 >= end) break;
    char escape = s[1];
    s += 2;
    switch (escape) {
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': s = UnicodeEscape(s, end, out); break;
      // Covers the quote, backslash and slash, which stand for themselves; an unknown escape
      // likewise gives its letter, so \q becomes q.
      default: *out++ = escape; break;
    }
  }
  *out = '\0';
}

// The position after the literal whose body ends at end: an unterminated literal ends at the NUL.
const char* AfterString(const char* end) { return *end == '"' ? end + 1 : end; }

// Serves a text whose root is a string: strings inside arrays and objects are read by NewChild
// into their node's block, whereas this one gets an allocation of its own.
const char* Parser::String(const char* p, char** target) {
  if (*p != '"') return Fail(p);
  bool escaped;
  const char* end = StringEnd(p + 1, escaped);
  // Counted from the opening quote, the length is the body's plus one, which is the room for the
  // NUL: "ab" gives 3.
  auto* out = static_cast<char*>(g_allocate(static_cast<size_t>(end - p)));
  if (!out) return Fail(p);
  *target = out;
  Unescape(p + 1, end, escaped, out);
  return AfterString(end);
}

// 10 to the power, as std::pow gives it, from a table for the powers that numbers commonly need.
double PowerOfTen(long long power) {
  // Built on first use; the initialisation of a local static runs once even when several threads
  // arrive together.
  static const auto* table = [] {
    static double values[65];
    for (int i = 0; i < 65; ++i) values[i] = std::pow(10.0, static_cast<double>(i - 32));
    return values;
  }();
  return power >= -32 && power <= 32 ? table[power + 32] : std::pow(10.0, static_cast<double>(power));
}

// Collects the digits as one whole mantissa and applies the power of ten once at the end. For
// -12.5e1 the mantissa is 125, the scale -1 and the exponent 1, so the power is 0 and the result
// -125.
const char* Parser::Number(JSonNode* item, const char* p) {
  double mantissa = 0, sign = 1;
  long long scale = 0, exponent = 0, exponentSign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  // One leading zero is passed and digits may still follow it, so 012 reads as 12.
  if (*p == '0') ++p;
  if (*p >= '1' && *p <= '9') {
    do mantissa = mantissa * 10 + (*p++ - '0');
    while (IsDigit(*p));
  }
  // A point without a digit after it is left unread, and the caller then finds it where a comma, a
  // closing bracket or the end should be.
  if (*p == '.' && IsDigit(p[1])) {
    ++p;
    do {
      mantissa = mantissa * 10 + (*p++ - '0');
      --scale;
    } while (IsDigit(*p));
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+') {
      ++p;
    } else if (*p == '-') {
      exponentSign = -1;
      ++p;
    }
    // Past a million the power is 0 or infinite anyway; the cap keeps the count from overflowing.
    for (; IsDigit(*p); ++p) {
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    }
  }
  long long power = scale + exponent * exponentSign;
  item->type = JSonNumber;
  SetNumber(item, sign * (power == 0 ? mantissa : mantissa * PowerOfTen(power)));
  return p;
}

// Appends in constant time because the caller keeps the last child, unlike the Link for finished
// trees, which walks the list. The child's own links are still null from its creation.
void Parser::Link(JSonNode* parent, JSonNode*& last, JSonNode* child) {
  if (last) {
    last->next = child;
    child->prev = last;
  } else {
    parent->child = child;
  }
  last = child;
}

// Lays out a block as the node, then room bytes for a key, then a string value's text. A member
// "id":"ab" asks for 3 + 3 bytes behind the node. For other values just the node is made, and
// after stays at p for ChildValue to read.
JSonNode* Parser::NewChild(const char* p, size_t room, const char*& after) {
  if (*p != '"') {
    JSonNode* child = NewNodeWithText(room);
    after = p;
    return child;
  }
  bool escaped;
  const char* end = StringEnd(p + 1, escaped);
  JSonNode* child = NewNodeWithText(room + static_cast<size_t>(end - p));
  if (!child) return nullptr;
  // The inline mark keeps JSonDelete from freeing text that lies inside the node's own block.
  child->type = JSonString | JSonValueIsInline;
  child->valueString = TextRoom(child) + room;
  Unescape(p + 1, end, escaped, child->valueString);
  after = AfterString(end);
  return child;
}

// The value at p of a child already made by NewChild: anything but a string still to be read.
const char* Parser::ChildValue(JSonNode* child, const char* p) {
  return (child->type & 0xFF) == JSonString ? p : Value(child, p);
}

template <class Member>
const char* Parser::Members(JSonNode* item, const char* p, char close, Member member) {
  p = SkipWhitespace(p + 1);
  // Closing is accepted here or after a complete child. After a comma a child must follow, so [1,]
  // fails in member.
  if (*p == close) return p + 1;
  // Counted after the empty case, so an empty array or object takes no depth.
  if (++m_depth > kMaxDepth) return Fail(p);
  JSonNode* last = nullptr;
  for (;;) {
    JSonNode* child = nullptr;
    if (!(p = member(SkipWhitespace(p), child))) {
      // A child that failed half-way is linked, so that the tree's deletion frees it.
      if (child) Link(item, last, child);
      return nullptr;
    }
    Link(item, last, child);
    p = SkipWhitespace(p);
    if (*p == close) break;
    if (*p != ',') return Fail(p);
    ++p;
  }
  --m_depth;
  return p + 1;
}

const char* Parser::Array(JSonNode* item, const char* p) {
  item->type = JSonArray;
  return Members(item, p, ']', [this](const char* at, JSonNode*& child) -> const char* {
    const char* after = nullptr;
    if (!(child = NewChild(at, 0, after))) return Fail(at);
    return ChildValue(child, after);
  });
}

// The key is first measured, not copied: the block's size depends on both key and value, so the
// value must be located before the node can be made and the key written into it.
const char* Parser::Object(JSonNode* item, const char* p) {
  item->type = JSonObject;
  return Members(item, p, '}', [this](const char* at, JSonNode*& child) -> const char* {
    if (*at != '"') return Fail(at);
    bool keyEscaped;
    const char* keyEnd = StringEnd(at + 1, keyEscaped);
    const char* colon = SkipWhitespace(AfterString(keyEnd));
    if (*colon != ':') return Fail(colon);
    const char* value = SkipWhitespace(colon + 1);
    size_t keyRoom = static_cast<size_t>(keyEnd - at);
    const char* after = nullptr;
    if (!(child = NewChild(value, keyRoom, after))) return Fail(at);
    // Set before the value is read, so that a member whose value fails is already in a state that
    // can be linked and deleted.
    child->key = TextRoom(child);
    Unescape(at + 1, keyEnd, keyEscaped, child->key);
    const char* end = ChildValue(child, after);
    // After the value, whose reading sets the type: also when it failed, for the deletion.
    child->type |= JSonStringIsConst;
    return end;
  });
}

// Literals are matched in lower case, and each comparison stops at the first mismatch, so a text
// ending in "nu" is not read past its NUL. Whatever follows a literal is left to the caller: in
// [nullx] the x fails as a missing comma.
const char* Parser::Value(JSonNode* item, const char* p) {
  switch (*p) {
    case '"':
      item->type = JSonString;
      return String(p, &item->valueString);
    case '[': return Array(item, p);
    case '{': return Object(item, p);
    case 'n':
      if (p[1] != 'u' || p[2] != 'l' || p[3] != 'l') return Fail(p);
      item->type = JSonNull;
      return p + 4;
    case 'f':
      if (p[1] != 'a' || p[2] != 'l' || p[3] != 's' || p[4] != 'e') return Fail(p);
      item->type = JSonFalse;
      return p + 5;
    case 't':
      if (p[1] != 'r' || p[2] != 'u' || p[3] != 'e') return Fail(p);
      item->type = JSonTrue;
      item->valueInt = 1;
      return p + 4;
    default: return *p == '-' || IsDigit(*p) ? Number(item, p) : Fail(p);
  }
}

// ---- Printing ----

// The text being printed, in one buffer that grows to powers of two through the hooks.
class Writer {
 public:
  // At least one byte, so that the terminator has a place even for an empty text.
  explicit Writer(size_t capacity) : m_capacity(capacity ? capacity : 1) {
    m_buffer = static_cast<char*>(g_allocate(m_capacity));
    m_failed = m_buffer == nullptr;
  }
  // After Release the pointer is null, so the release hook must accept null, as free does.
  ~Writer() { g_free(m_buffer); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for count more characters and the terminator; false once growing failed.
  bool Reserve(size_t count) {
    // A failure sticks: later writes do nothing and Release gives null, which spares the printing
    // code a check after each step.
    if (m_failed) return false;
    size_t needed = m_length + count + 1;
    if (needed <= m_capacity) return true;
    // With 1000 characters held and 50 to come, 1051 bytes are needed and the buffer becomes 2048.
    size_t capacity = 1;
    while (capacity < needed) capacity *= 2;
    // The hooks offer no resizing, so growing means a new block and a copy. When that fails, the
    // old block stays in place for the destructor to free.
    auto* grown = static_cast<char*>(g_allocate(capacity));
    if (!grown) {
      m_failed = true;
      return false;
    }
    std::memcpy(grown, m_buffer, m_length);
    g_free(m_buffer);
    m_buffer = grown;
    m_capacity = capacity;
    return true;
  }
  void Put(const char* text, size_t count) {
    if (!Reserve(count)) return;
    std::memcpy(m_buffer + m_length, text, count);
    m_length += count;
  }
  void Put(char ch) {
    if (Reserve(1)) m_buffer[m_length++] = ch;
  }
  // A count below zero is expected: an empty object at the root asks for depth - 1 = -1 tabs.
  void Tabs(int count) {
    if (count <= 0 || !Reserve(static_cast<size_t>(count))) return;
    std::memset(m_buffer + m_length, '\t', static_cast<size_t>(count));
    m_length += static_cast<size_t>(count);
  }
  void Fail() { m_failed = true; }
  // The finished text, handed to the caller; null when anything failed.
  char* Release() {
    if (m_failed) return nullptr;
    m_buffer[m_length] = '\0';
    char* text = m_buffer;
    // Giving up the pointer keeps the destructor from freeing the text, which the caller must now
    // release with the partner of the allocation hook.
    m_buffer = nullptr;
    return text;
  }

 private:
  char* m_buffer = nullptr;
  size_t m_length = 0, m_capacity;
  bool m_failed = false;
};

// Walks the tree recursively into the Writer. The depth passed down is the number of enclosing
// arrays and objects, and it sets the tabs of the formatted form. Errors collect in the Writer, so
// the methods return nothing.
class Printer {
 public:
  Printer(Writer& out, bool formatted) : m_out(out), m_formatted(formatted) {}
  void Value(const JSonNode* node, int depth);

 private:
  void Number(const JSonNode* node);
  // Prints v as "%f" does when that needs no rounding; false, with nothing printed, otherwise.
  bool SixDecimals(double v);
  void Integer(int value);
  void Quoted(const char* text);
  void Array(const JSonNode* node, int depth);
  void Object(const JSonNode* node, int depth);

  Writer& m_out;
  bool m_formatted;
};

void Printer::Integer(int value) {
  char digits[12];
  char* p = digits + sizeof(digits);
  // Negating in unsigned arithmetic gives the right magnitude for INT_MIN too, whose positive
  // value does not fit an int. Its 11 characters fit in the buffer.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do *--p = static_cast<char>('0' + magnitude % 10);
  while (magnitude /= 10);
  if (value < 0) *--p = '-';
  m_out.Put(p, static_cast<size_t>(digits + sizeof(digits) - p));
}

void Printer::Number(const JSonNode* node) {
  double v = node->valueDouble;
  int i = node->valueInt;
  // Also catches negative zero, which prints without its sign.
  if (v == 0) {
    m_out.Put('0');
    return;
  }
  // 5.0 prints as 5. For 3e9 the integer view is INT_MIN, far from the value, so it goes on to the
  // formats below.
  if (std::fabs(i - v) <= kEpsilon && v >= INT_MIN && v <= INT_MAX) {
    Integer(i);
    return;
  }
  char text[400];
  // Integers beyond int print in full, 3e9 as 3000000000; fractions get six decimals, 2.5 as
  // 2.500000; very small or large ones get an exponent, 1e-7 as 1.000000e-07. The 1e60 limit keeps
  // the longest output well within the buffer.
  const char* format = std::fabs(std::floor(v) - v) <= kEpsilon && std::fabs(v) < 1e60 ? "%.0f"
                       : std::fabs(v) < 1e-6 || std::fabs(v) > 1e9                 ? "%e"
                                                                                    : "%f";
  // Matches "%f" alone, since the second character of the others is '.' or 'e'.
  if (format[1] == 'f' && SixDecimals(v)) return;
  int length = std::snprintf(text, sizeof(text), format, v);
  m_out.Put(text, static_cast<size_t>(length));
}

bool Printer::SixDecimals(double v) {
  // Exact only when v times a million is an integer without rounding: then "%f" has nothing to round.
  double scaled = v * 1e6;
  double whole = std::nearbyint(scaled);
  // Below 9e15 a double holds every integer exactly. The fma computes the product minus whole with
  // one rounding, so it shows a remainder that v * 1e6 had rounded away: 0.1 scales to 100000 but
  // is not exactly a tenth, and so is left to snprintf.
  if (whole != scaled || std::fabs(whole) >= 9e15 || std::fma(v, 1e6, -whole) != 0) return false;
  auto units = static_cast<long long>(std::fabs(whole));
  char digits[24];
  char* p = digits + sizeof(digits);
  // Written from the right: six decimals, the point, then the integer part. 2500000 units become
  // 2.500000.
  for (int i = 0; i < 6; ++i, units /= 10) *--p = static_cast<char>('0' + units % 10);
  *--p = '.';
  do *--p = static_cast<char>('0' + units % 10);
  while (units /= 10);
  if (v < 0) *--p = '-';
  m_out.Put(p, static_cast<size_t>(digits + sizeof(digits) - p));
  return true;
}

// The characters a quoted text escapes: 'u' for the "\u00XX" form, 0 for none; NUL ends the text.
struct EscapeTable {
  char letters[256] = {};
  EscapeTable() {
    // Must come before the letters below, which replace five of these entries with their short
    // forms. Entry 0 stays nonzero so that the scan in Quoted stops at the NUL.
    for (int ch = 0; ch < 0x20; ++ch) letters[ch] = 'u';
    letters[static_cast<unsigned char>('"')] = '"';
    letters[static_cast<unsigned char>('\\')] = '\\';
    letters[static_cast<unsigned char>('\b')] = 'b';
    letters[static_cast<unsigned char>('\f')] = 'f';
    letters[static_cast<unsigned char>('\n')] = 'n';
    letters[static_cast<unsigned char>('\r')] = 'r';
    letters[static_cast<unsigned char>('\t')] = 't';
  }
};
const EscapeTable kEscapes;

bool NeedsEscape(uint64_t word) { return HasControl(word) || HasByte(word, '"') || HasByte(word, '\\'); }

// Copies runs of plain characters in one piece and breaks just for an escape. A null text prints
// as an empty string, and bytes from 0x80 up go out unchanged.
void Printer::Quoted(const char* text) {
  m_out.Put('"');
  const char* p = text ? text : "";
  const char* end = p + std::strlen(p);
  for (;;) {
    const char* plain = p;
    while (end - p >= 8 && !NeedsEscape(Load8(p))) p += 8;
    while (!kEscapes.letters[static_cast<unsigned char>(*p)]) ++p;
    m_out.Put(plain, static_cast<size_t>(p - plain));
    if (!*p) break;
    char letter = kEscapes.letters[static_cast<unsigned char>(*p)];
    char escape[6] = {'\\', letter, '0', '0', 0, 0};
    if (letter != 'u') {
      m_out.Put(escape, 2);
    } else {
      const char hex[] = "0123456789abcdef";
      escape[4] = hex[(*p >> 4) & 0xF];
      escape[5] = hex[*p & 0xF];
      m_out.Put(escape, 6);
    }
    ++p;
  }
  m_out.Put('"');
}

// Items stay on one line even in the formatted form. The depth still grows, so an object inside a
// root array has its members two tabs in and its closing brace one.
void Printer::Array(const JSonNode* node, int depth) {
  m_out.Put('[');
  for (const JSonNode* item = node->child; item; item = item->next) {
    Value(item, depth + 1);
    if (item->next) m_formatted ? m_out.Put(", ", 2) : m_out.Put(',');
  }
  m_out.Put(']');
}

void Printer::Object(const JSonNode* node, int depth) {
  m_out.Put('{');
  if (m_formatted) m_out.Put('\n');
  if (!node->child) {
    if (m_formatted) m_out.Tabs(depth - 1);
    m_out.Put('}');
    return;
  }
  for (const JSonNode* member = node->child; member; member = member->next) {
    if (m_formatted) m_out.Tabs(depth + 1);
    Quoted(member->key);
    m_formatted ? m_out.Put(":\t", 2) : m_out.Put(':');
    Value(member, depth + 1);
    if (member->next) m_out.Put(',');
    if (m_formatted) m_out.Put('\n');
  }
  if (m_formatted) m_out.Tabs(depth);
  m_out.Put('}');
}

void Printer::Value(const JSonNode* node, int depth) {
  switch (TypeCode(node)) {
    case JSonFalse: m_out.Put("false", 5); break;
    case JSonTrue: m_out.Put("true", 4); break;
    case JSonNull: m_out.Put("null", 4); break;
    case JSonNumber: Number(node); break;
    case JSonString: Quoted(node->valueString); break;
    case JSonArray: Array(node, depth); break;
    case JSonObject: Object(node, depth); break;
    // An unknown type code makes the whole print give null rather than text with a gap.
    default: m_out.Fail(); break;
  }
}

char* Print(const JSonNode* node, size_t capacity, bool formatted) {
  if (!node) return nullptr;
  Writer out(capacity);
  Printer(out, formatted).Value(node, 0);
  return out.Release();
}

// ---- Building ----

void Link(JSonNode* parent, JSonNode* item) {
  // Clears a stale link, since the item becomes the last child. It must not still be in another
  // list, whose neighbours would go on pointing at it.
  item->next = nullptr;
  if (!parent->child) {
    item->prev = nullptr;
    parent->child = item;
    return;
  }
  // Finding the end takes a step per child, so appending gets slower as the list grows.
  JSonNode* last = parent->child;
  while (last->next) last = last->next;
  last->next = item;
  item->prev = last;
}

void Unlink(JSonNode* parent, JSonNode* item) {
  if (item->prev) item->prev->next = item->next;
  if (item->next) item->next->prev = item->prev;
  if (parent->child == item) parent->child = item->next;
  // Needed before a deletion: JSonDelete follows next, and would otherwise free the siblings that
  // remain in the list.
  item->prev = item->next = nullptr;
}

// Puts item where old is and frees old.
void Replace(JSonNode* parent, JSonNode* old, JSonNode* item) {
  item->next = old->next;
  item->prev = old->prev;
  if (item->next) item->next->prev = item;
  if (item->prev) item->prev->next = item;
  if (parent->child == old) parent->child = item;
  // Cuts the old node off first, or deleting it would also free the siblings after it.
  old->next = old->prev = nullptr;
  JSonDelete(old);
}

bool SetOwnKey(JSonNode* item, const char* key) {
  // Copied before the old key is freed, so that key may point at the item's present key, and a
  // failed allocation leaves the item unchanged.
  char* copy = CopyText(key ? key : "");
  if (!copy) return false;
  FreeKey(item);
  item->key = copy;
  return true;
}

// A second node sharing the item's text and children. The reference mark keeps its deletion from
// freeing them, so the original must outlive it.
JSonNode* Reference(const JSonNode* item) {
  JSonNode* reference = NewNode(0);
  if (!reference) return nullptr;
  *reference = *item;
  // The key and inline marks describe the original's storage; this node starts without a key and
  // gets one of its own.
  reference->type = (item->type | JSonIsReference) & ~(JSonStringIsConst | JSonValueIsInline);
  reference->next = reference->prev = nullptr;
  reference->key = nullptr;
  return reference;
}

// Gives the first match, ignoring ASCII case, so a later member with the same key stays hidden.
// Children without a key, such as array items, are passed over.
JSonNode* ChildByKey(const JSonNode* node, const char* key) {
  if (!node || !key) return nullptr;
  JSonNode* child = node->child;
  while (child && !(child->key && KeysMatch(child->key, key))) child = child->next;
  return child;
}

// Gives a complete array or null: when an item cannot be made, those already linked are freed with
// the array. A count of zero or less gives an empty array.
template <class T, class Make>
JSonNode* CreateArrayOf(const T* values, int count, Make make) {
  JSonNode* array = JSonCreateArray();
  for (int i = 0; array && i < count; ++i) {
    JSonNode* item = make(values[i]);
    if (!item) {
      JSonDelete(array);
      return nullptr;
    }
    Link(array, item);
  }
  return array;
}

}  // namespace

// Text after the first value is ignored, so "1 x" parses as 1.
JSonNode* JSonParse(const char* text) { return JSonParseWithOptions(text, nullptr, FALSE); }

// The caller owns the tree returned. On failure end is not written and the half-built tree is
// freed; a null text or a failed root allocation gives null with no error position.
JSonNode* JSonParseWithOptions(const char* text, const char** end, BOOL requireEnd) {
  t_errorPos = nullptr;
  if (!text) return nullptr;
  JSonNode* root = NewNode(JSonNull);
  if (!root) return nullptr;
  const char* p = Parser(text + std::strlen(text)).Value(root, SkipWhitespace(text));
  // Whitespace may still follow the value when the end is required; anything else is reported as
  // the error position.
  if (p && requireEnd && *SkipWhitespace(p)) {
    t_errorPos = SkipWhitespace(p);
    p = nullptr;
  }
  if (!p) {
    JSonDelete(root);
    return nullptr;
  }
  if (end) *end = p;
  return root;
}

// Null after a successful parse; the next parse on the same thread resets it.
const char* JSonGetErrorPos() { return t_errorPos; }

char* JSonPrint(const JSonNode* node) { return Print(node, kPrintCapacity, true); }

char* JSonPrintUnformatted(const JSonNode* node) { return Print(node, kPrintCapacity, false); }

// The capacity is a starting size, not a limit: too small a value costs extra copies while the
// text grows.
char* JSonPrintBuffered(const JSonNode* node, int capacity, BOOL formatted) {
  return Print(node, capacity > 0 ? static_cast<size_t>(capacity) : 1, formatted);
}

// Frees the node, its children and the siblings after it; to delete one child, detach it first.
// Siblings are handled by the loop and children by recursion, so the stack use follows the nesting
// and not the length of a list.
void JSonDelete(JSonNode* node) {
  while (node) {
    JSonNode* next = node->next;
    if (!(node->type & JSonIsReference)) {
      JSonDelete(node->child);
      if (!(node->type & JSonValueIsInline)) g_free(node->valueString);
    }
    FreeKey(node);
    g_free(node);
    node = next;
  }
}

JSonNode* JSonDuplicate(const JSonNode* node, BOOL recurse) {
  if (!node) return nullptr;
  // The ownership marks are dropped because the copy gets its own texts, and with recurse its own
  // children. A reference thus becomes an independent node that may outlive its original.
  JSonNode* copy = NewNode(node->type & ~(JSonIsReference | JSonStringIsConst | JSonValueIsInline));
  if (!copy) return nullptr;
  copy->valueInt = node->valueInt;
  copy->valueDouble = node->valueDouble;
  bool done = (!node->valueString || (copy->valueString = CopyText(node->valueString))) &&
              (!node->key || (copy->key = CopyText(node->key)));
  // Without recurse the children are left out, not shared. The first failure ends the loop, and
  // the partial copy is deleted below.
  for (const JSonNode* child = node->child; done && recurse && child; child = child->next) {
    JSonNode* item = JSonDuplicate(child, TRUE);
    if (item) Link(copy, item);
    done = item != nullptr;
  }
  if (!done) {
    JSonDelete(copy);
    return nullptr;
  }
  return copy;
}

// An index of zero or less gives the first child, one past the end null.
JSonNode* JSonGetArrayItem(const JSonNode* node, int index) {
  if (!node) return nullptr;
  JSonNode* child = node->child;
  for (; child && index > 0; --index) child = child->next;
  return child;
}

JSonNode* JSonGetObjectItem(const JSonNode* node, const char* key) { return ChildByKey(node, key); }

const char* GetJSonTypeName(int type) {
  // The order must follow the numeric type codes. The lookup takes a bare code; one with flag bits
  // still set is reported as unknown.
  static const char* const names[] = {"JSonFalse",  "JSonTrue",  "JSonNull",  "JSonNumber",
                                      "JSonString", "JSonArray", "JSonObject"};
  return type >= 0 && type <= JSonObject ? names[type] : "[JSonUnknown]";
}

JSonNode* JSonCreateNull() { return NewNode(JSonNull); }

JSonNode* JSonCreateTrue() {
  JSonNode* node = NewNode(JSonTrue);
  if (node) node->valueInt = 1;
  return node;
}

JSonNode* JSonCreateFalse() { return NewNode(JSonFalse); }

JSonNode* JSonCreateBool(BOOL value) { return value ? JSonCreateTrue() : JSonCreateFalse(); }

JSonNode* JSonCreateNumber(double value) {
  JSonNode* node = NewNode(JSonNumber);
  if (node) SetNumber(node, value);
  return node;
}

JSonNode* JSonCreateString(const char* text) {
  JSonNode* node = NewNode(JSonString);
  if (node && !(node->valueString = CopyText(text ? text : ""))) {
    g_free(node);
    return nullptr;
  }
  return node;
}

JSonNode* JSonCreateArray() { return NewNode(JSonArray); }

JSonNode* JSonCreateObject() { return NewNode(JSonObject); }

JSonNode* JSonCreateIntArray(const int* values, int count) {
  return CreateArrayOf(values, count, [](int value) { return JSonCreateNumber(value); });
}

JSonNode* JSonCreateFloatArray(const float* values, int count) {
  return CreateArrayOf(values, count, [](float value) { return JSonCreateNumber(value); });
}

JSonNode* JSonCreateDoubleArray(const double* values, int count) {
  return CreateArrayOf(values, count, [](double value) { return JSonCreateNumber(value); });
}

JSonNode* JSonCreateStringArray(const char* const* values, int count) {
  return CreateArrayOf(values, count, [](const char* value) { return JSonCreateString(value); });
}

// On TRUE the item belongs to the node and is freed with it; on FALSE it is still the caller's to
// free.
BOOL JSonAddItemToArray(JSonNode* node, JSonNode* item) {
  if (!node || !item) return FALSE;
  Link(node, item);
  return TRUE;
}

// The key is set last of the conditions, so a refused item keeps its old key.
BOOL JSonAddItemToObject(JSonNode* node, const char* key, JSonNode* item) {
  if (!node || !item || !SetOwnKey(item, key)) return FALSE;
  Link(node, item);
  return TRUE;
}

BOOL JSonAddItemToObjectConstKey(JSonNode* node, const char* key, JSonNode* item) {
  if (!node || !item) return FALSE;
  // Has to run before the new mark is set, because FreeKey goes by the old one to decide whether
  // the present key is owned.
  FreeKey(item);
  // The pointer is kept, not copied, so the key's text must outlive the item.
  item->key = const_cast<char*>(key);
  item->type |= JSonStringIsConst;
  Link(node, item);
  return TRUE;
}

BOOL JSonAddItemReferenceToArray(JSonNode* node, const JSonNode* item) {
  JSonNode* reference = node && item ? Reference(item) : nullptr;
  if (!reference) return FALSE;
  Link(node, reference);
  return TRUE;
}

BOOL JSonAddItemReferenceToObject(JSonNode* node, const char* key, const JSonNode* item) {
  JSonNode* reference = node && item ? Reference(item) : nullptr;
  if (!reference) return FALSE;
  if (!JSonAddItemToObject(node, key, reference)) {
    // With both nodes present, adding fails just when the key cannot be copied, so the reference
    // holds nothing of its own besides its block.
    g_free(reference);
    return FALSE;
  }
  return TRUE;
}

void JSonInsertItemInArray(JSonNode* node, int index, JSonNode* item) {
  if (!node || !item) return;
  // A negative index appends here, whereas JSonGetArrayItem would take it as the first child. With
  // two items, index 1 inserts between them and index 5 goes to the end.
  JSonNode* before = index < 0 ? nullptr : JSonGetArrayItem(node, index);
  if (!before) {
    Link(node, item);
    return;
  }
  item->next = before;
  item->prev = before->prev;
  before->prev = item;
  if (item->prev) {
    item->prev->next = item;
  } else {
    node->child = item;
  }
}

BOOL JSonReplaceItemInArray(JSonNode* node, int index, JSonNode* item) {
  JSonNode* old = item ? JSonGetArrayItem(node, index) : nullptr;
  if (!old) return FALSE;
  Replace(node, old, item);
  return TRUE;
}

BOOL JSonReplaceItemInObject(JSonNode* node, const char* key, JSonNode* item) {
  JSonNode* old = item ? ChildByKey(node, key) : nullptr;
  // The new item takes the key as the caller spells it, which may differ in case from the old one.
  // It is copied before Replace frees the old member, so key may point into that member.
  if (!old || !SetOwnKey(item, key)) return FALSE;
  Replace(node, old, item);
  return TRUE;
}

// The detached item becomes the caller's to free or to add elsewhere; null when there is no such
// item.
JSonNode* JSonDetachItemFromArray(JSonNode* node, int index) {
  JSonNode* child = JSonGetArrayItem(node, index);
  if (child) Unlink(node, child);
  return child;
}

JSonNode* JSonDetachItemFromObject(JSonNode* node, const char* key) {
  JSonNode* child = ChildByKey(node, key);
  if (child) Unlink(node, child);
  return child;
}

void JSonDeleteItemFromArray(JSonNode* node, int index) { JSonDelete(JSonDetachItemFromArray(node, index)); }

void JSonDeleteItemFromObject(JSonNode* node, const char* key) { JSonDelete(JSonDetachItemFromObject(node, key)); }

void JSonMinify(char* text) {
  char* out = text;
  const char* in = text;
  while (*in) {
    if (*in == ' ' || *in == '\t' || *in == '\r' || *in == '\n') {
      ++in;
    } else if (in[0] == '/' && in[1] == '/') {
      while (*in && *in != '\n') ++in;
    } else if (in[0] == '/' && in[1] == '*') {
      in += 2;
      while (*in && !(in[0] == '*' && in[1] == '/')) ++in;
      // A comment that is not closed ends at the NUL, which must not be stepped over.
      if (*in) in += 2;
    } else if (*in == '"') {
      *out++ = *in++;
      while (*in && *in != '"') {
        // Copies the backslash here and the escaped character below, so that \" does not end the
        // string early.
        if (*in == '\\' && in[1]) *out++ = *in++;
        *out++ = *in++;
      }
      if (*in) *out++ = *in++;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
}

// A null argument brings back the standard function for that half alone, so a custom allocator
// should come with its matching release.
void JSonInitHooks(void* (*allocate)(size_t), void (*release)(void*)) {
  g_allocate = allocate ? allocate : std::malloc;
  g_free = release ? release : std::free;
}
