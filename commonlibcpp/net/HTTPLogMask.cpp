/*
 * Hides secrets in two ways: dumps have the secret bytes overwritten with '*' in place, while log
 * lines get a fixed-length text that does not tell the secret's length. The public functions copy
 * their input and the helpers work on that copy by offsets, with IsSecretName deciding for all of
 * them. For a dump the request line comes first, then the header lines, whose Content-Type chooses
 * how the entity is scanned. Parsed JSON takes another path: a masked copy of the tree is built,
 * printed and freed.
 */
#include "commonlibcpp/net/HTTPLogMask.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "commonlibcpp/base/JSon.h"
#include "commonlibcpp/base/JSonNode.h"
#include "commonlibcpp/net/HTTPUtils.h"

namespace {

// Only the characters of text are lowered, so word must be given in lower case or it cannot match.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != text.end();
}

bool StartsNoCase(std::string_view text, std::string_view word) {
  // The piece searched is exactly as long as word, so a match can only be at its start.
  return text.size() >= word.size() && ContainsNoCase(text.substr(0, word.size()), word);
}

// Needs from <= to <= text.size(); the length stays, so offsets that callers found earlier remain
// valid.
void Overwrite(std::string& text, size_t from, size_t to) {
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), '*');
}

// The result is a view into the caller's text. A '\r' is dropped only at the end, where splitting
// at '\n' leaves it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Masks the header values of secret names in text[from, to); returns the Content-Type value seen.
std::string MaskHeaderLines(std::string& text, size_t from, size_t to) {
  std::string contentType;
  while (from < to) {
    // Without a further '\n' find gives npos, and min turns that into the end of the block.
    size_t end = std::min(text.find('\n', from), to);
    std::string_view line(text.data() + from, end - from);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = line.substr(0, colon);
      if (IsSecretName(Trimmed(name))) Overwrite(text, from + colon + 1, from + Trimmed(line).size());
      if (StartsNoCase(Trimmed(name), "content-type") && Trimmed(name).size() == 12) {
        contentType = Trimmed(line.substr(colon + 1));
      }
    }
    from = end + 1;
  }
  return contentType;
}

// A name as a form or a query writes it: "pass%77ord" is a password too.
bool IsSecretPairName(std::string_view name) {
  CString decoded;
  UrlDecode(CString(name), decoded);
  // Either spelling is enough, so a raw name that already shows a secret word counts whatever the
  // decoding yields.
  return IsSecretName(name) || IsSecretName(decoded.str());
}

// The '&'-separated pairs of text[from, to): secret values overwritten with '*' (same length), or with
// replace replaced by HTTP_MASKED_VALUE. Returns the new end.
size_t MaskPairs(std::string& text, size_t from, size_t to, bool replace) {
  while (from < to) {
    size_t end = std::min(text.find('&', from), to);
    size_t equals = text.find('=', from);
    // A pair without '=' finds the one of a later pair, or npos; neither is below end, so the pair
    // is left alone.
    if (equals < end && IsSecretPairName(std::string_view(text).substr(from, equals - from))) {
      if (replace) {
        text.replace(equals + 1, end - equals - 1, HTTP_MASKED_VALUE);
        // Moves the end by the change in length. For "pwd=ab&x=1" equals is 3, end 6 and to 10: to
        // becomes 16 and end 12, which is where the '&' now stands.
        to += std::strlen(HTTP_MASKED_VALUE) + equals + 1 - end;
        end = equals + 1 + std::strlen(HTTP_MASKED_VALUE);
      } else {
        Overwrite(text, equals + 1, end);
      }
    }
    from = end + 1;
  }
  return to;
}

// The query of the request line in text[0, to) (after its first '?', up to the next space).
void MaskQueryOfLine(std::string& text, size_t to, bool replace) {
  size_t question = text.find('?');
  // Also covers a text without '?', as npos is never below to. A '?' beyond the first line belongs
  // to a header or the entity.
  if (question >= to) return;
  MaskPairs(text, question + 1, std::min(text.find(' ', question), to), replace);
}

void MaskUrlEncoded(std::string& text, size_t from) { MaskPairs(text, from, text.size(), false); }

// Each part whose Content-Disposition names a secret field: its data up to the next "\r\n--".
void MaskMultipart(std::string& text, size_t from) {
  static const std::string_view kName = "name=";
  for (size_t at = text.find(kName, from); at != std::string::npos; at = text.find(kName, at + 1)) {
    if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) continue;  // "filename="
    // Skips an opening quote if there is one. With "name=" at the very end the index equals
    // size(), where std::string yields a null character.
    size_t start = at + kName.size() + (text[at + kName.size()] == '"' ? 1 : 0);
    size_t stop = text.find_first_of("\";\r\n", start);
    if (stop == std::string::npos || !IsSecretName(std::string_view(text).substr(start, stop - start))) continue;
    size_t data = text.find("\r\n\r\n", stop);
    if (data == std::string::npos) continue;
    data += 4;
    size_t end = text.find("\r\n--", data);
    // The last part may be cut off before its delimiter; then everything up to the end is
    // overwritten.
    Overwrite(text, data, end == std::string::npos ? text.size() : end);
  }
}

// The end of the JSON string whose opening quote is at text[at] (its closing quote), or npos.
size_t JsonStringEnd(const std::string& text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    // The character after a backslash is skipped, so an escaped quote does not end the string: in
    // "a\"b" with its outer quotes, at 0 gives 5.
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string::npos;
}

// Every string value of a member with a secret name, at any depth: its characters overwritten.
void MaskJson(std::string& text, size_t from) {
  for (size_t at = text.find('"', from); at != std::string::npos; at = text.find('"', at + 1)) {
    size_t end = JsonStringEnd(text, at);
    if (end == std::string::npos) return;
    size_t next = text.find_first_not_of(" \t\r\n", end + 1);
    // A string without ':' after it is a value, not a member name. Going on from its closing quote
    // keeps opening and closing quotes from being confused.
    if (next == std::string::npos || text[next] != ':' ||
        !IsSecretName(std::string_view(text).substr(at + 1, end - at - 1))) {
      at = end;
      continue;
    }
    size_t value = text.find_first_not_of(" \t\r\n", next + 1);
    if (value == std::string::npos || text[value] != '"') {
      // Only the name is passed over, so the members of an object or array value are still scanned
      // by their own names.
      at = end;
      continue;
    }
    size_t valueEnd = JsonStringEnd(text, value);
    // A string value that is cut off is masked to the end of the text.
    if (valueEnd == std::string::npos) valueEnd = text.size();
    Overwrite(text, value + 1, valueEnd);
    at = valueEnd;
    if (at >= text.size()) return;
  }
}

bool LooksLikeJson(const std::string& text, size_t from) {
  size_t first = text.find_first_not_of(" \t\r\n", from);
  return first != std::string::npos && (text[first] == '{' || text[first] == '[');
}

// The tests are not exclusive: a body that begins with '{' is scanned as JSON under another type
// too. The passes can follow one another because each keeps the length. Types are compared as
// prefixes, so "application/json; charset=utf-8" matches.
void MaskEntity(std::string& text, size_t from, std::string_view contentType) {
  if (StartsNoCase(Trimmed(contentType), "application/json") || LooksLikeJson(text, from)) MaskJson(text, from);
  if (StartsNoCase(Trimmed(contentType), "application/x-www-form-urlencoded")) MaskUrlEncoded(text, from);
  if (StartsNoCase(Trimmed(contentType), "multipart/")) MaskMultipart(text, from);
}

// Only the low byte is compared with the node type constants; higher bits are ignored.
int TypeOf(const JSonNode* node) { return node->type & 0xFF; }

bool IsSecretMember(const JSonNode* object, const JSonNode* member) {
  if (IsSecretName(member->key ? member->key : "")) return true;
  // In an object with "valueName" the plain name "value" holds the secret, so its siblings must be
  // looked at.
  return member->key && std::strcmp(member->key, "value") == 0 && JSonGetObjectItem(object, "valueName");
}

// A copy of the tree with the secret string values masked; null when memory runs out.
JSonNode* MaskedCopy(const JSonNode* node) {
  int type = TypeOf(node);
  // Leaves are duplicated alone; objects and arrays are rebuilt child by child, so that each
  // member can be judged on the way.
  if (type != JSonObject && type != JSonArray) return JSonDuplicate(node, FALSE);
  JSonNode* copy = type == JSonObject ? JSonCreateObject() : JSonCreateArray();
  for (const JSonNode* child = node->child; copy && child; child = child->next) {
    bool secret = type == JSonObject && TypeOf(child) == JSonString && IsSecretMember(node, child);
    JSonNode* item = secret ? JSonCreateString(HTTP_MASKED_VALUE) : MaskedCopy(child);
    if (item && !(type == JSonObject ? JSonAddItemToObject(copy, child->key, item) : JSonAddItemToArray(copy, item))) {
      // An item that could not be added has no owner in the copy and must be freed here.
      JSonDelete(item);
    }
  }
  return copy;
}

}  // namespace

// Matches a word anywhere in the name, so "Proxy-Authorization" and "X-Api-Key" count, and so does
// "monkey". New words must be lower case, as ContainsNoCase expects.
BOOL IsSecretName(std::string_view name) {
  static const std::string_view kWords[] = {"authorization", "cookie", "password", "passwd", "pwd",
                                            "secret", "token", "key", "session"};
  for (std::string_view word : kWords) {
    if (ContainsNoCase(name, word)) return TRUE;
  }
  return FALSE;
}

CString MaskedValue(std::string_view name, const CString& value) {
  return IsSecretName(name) ? CString(HTTP_MASKED_VALUE) : value;
}

CString MaskRequestLine(std::string_view line) {
  std::string text(line);
  MaskQueryOfLine(text, text.size(), true);
  return CString(text);
}

CString MaskQuery(std::string_view query) {
  std::string text(query);
  MaskPairs(text, 0, text.size(), true);
  return CString(text);
}

std::string MaskForDump(std::string_view message, std::string_view contentType) {
  std::string text(message);
  // The first line ends at '\n', so a '?' in a later line is not taken for a query.
  MaskQueryOfLine(text, std::min(text.find('\n'), text.size()), false);
  size_t blank = text.find("\r\n\r\n");
  size_t entity = blank == std::string::npos ? std::string::npos : blank + 4;
  if (blank == std::string::npos) {
    blank = text.find("\n\n");
    entity = blank == std::string::npos ? std::string::npos : blank + 2;
  }
  // Must run before the entity is masked, as it returns the Content-Type used when the caller gave
  // none. Without a blank line the whole text counts as header lines, which lets a single line be
  // passed.
  std::string seen = MaskHeaderLines(text, 0, blank == std::string::npos ? text.size() : blank);
  if (entity != std::string::npos) MaskEntity(text, entity, contentType.empty() ? seen : contentType);
  return text;
}

std::string MaskEntityForDump(std::string_view entity, std::string_view contentType) {
  std::string text(entity);
  MaskEntity(text, 0, contentType);
  return text;
}

CString MaskedJSonText(const CJSon& json, BOOL compact) {
  JSonNode* copy = json.GetNode() ? MaskedCopy(json.GetNode()) : nullptr;
  char* text = copy ? (compact ? JSonPrintUnformatted(copy) : JSonPrint(copy)) : nullptr;
  CString result(text ? text : "");
  // The printed text is a separate allocation, already copied into result; the masked tree is
  // freed after it, and the caller's tree was not changed.
  free(text);
  JSonDelete(copy);
  return result;
}
