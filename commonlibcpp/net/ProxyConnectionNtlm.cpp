// The NTLM messages of ProxyConnection (MS-NLMP): negotiate, the challenge reader and authenticate,
// always with NTLMv2 and LMv2 responses. The challenge is checked against its decoded length before any
// field is used. The NTLMv2 hash and the responses never reach a log line.
#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <cwctype>

#include "commonlibcpp/base/Digest.h"
#include "commonlibcpp/base/TextCoding.h"
#include "commonlibcpp/net/NetLog.h"
#include "commonlibcpp/net/ProxyConnection.h"
#include "platform/CodePage.h"

// Builds the two messages the client sends in an NTLM login and turns the server's challenge into
// the proof between them. MakeNtlmNegotiate opens the exchange, ReadNtlmChallenge decodes and
// checks the answer and fills two response buffers, and MakeNtlmAuthenticate packs those buffers
// with the names. The buffers carry the result from the second step to the third, so both steps
// need the same user and domain: the proof is keyed over these names. The helpers write numbers
// low byte first and put the variable parts behind a fixed header that points to them by offset.
#define PROXY_LOG(level, method, ...) NET_LOG(Log(), level, method, __VA_ARGS__)

namespace {

// The closing zero belongs to the signature: eight bytes are written and eight are compared.
const BYTE kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
const DWORD kNegotiateFlags = 0xA208B205;
const DWORD kAuthenticateFlags = 0x00000201;
// The last header field that is read is the four-byte offset at 44, so 48 bytes must be there
// before parsing.
const int kChallengeHeaderSize = 48;
// Moves Unix time to the 1601 epoch that NTLM time stamps count from.
const ULONGLONG kSecondsFrom1601To1970 = 11644473600ULL;

// Overwrites bytes already in the buffer and does not grow it, so the header must be sized first.
// 0x0123 is stored as 23 01.
void PutWord(NtlmBuffer& out, size_t at, WORD value) {
  out[at] = static_cast<BYTE>(value);
  out[at + 1] = static_cast<BYTE>(value >> 8);
}

void PutDword(NtlmBuffer& out, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// Takes a bare pointer, so the caller must provide eight bytes.
void PutQword(BYTE* out, ULONGLONG value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

WORD GetWord(const BYTE* in) { return static_cast<WORD>(in[0] | (in[1] << 8)); }

DWORD GetDword(const BYTE* in) {
  // The bytes are widened to DWORD before the shift; a top byte of 0x80 or more shifted as an int
  // would run into the sign bit.
  return static_cast<DWORD>(in[0]) | (static_cast<DWORD>(in[1]) << 8) | (static_cast<DWORD>(in[2]) << 16) |
         (static_cast<DWORD>(in[3]) << 24);
}

// Length twice, then the offset: a security buffer of the message headers.
void PutField(NtlmBuffer& out, size_t at, size_t length, size_t offset) {
  // Both lengths take 16 bits, so a block must stay within 65535 bytes.
  PutWord(out, at, static_cast<WORD>(length));
  PutWord(out, at + 2, static_cast<WORD>(length));
  PutDword(out, at + 4, static_cast<DWORD>(offset));
}

// The text in the ANSI code page, upper-cased in the current locale.
std::string EightBitForm(LPCTSTR text) {
  std::string bytes = TextToAnsi(text ? text : "");
  // The step through unsigned char is needed because toupper is undefined for negative values,
  // which accented letters give where char is signed.
  for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return bytes;
}

// The text's UTF-16LE bytes (every unit whole, so "pass€" hashes as the peer hashes it); upper-cased
// first when asked.
std::string SixteenBitForm(LPCTSTR text, BOOL upper) {
  std::u16string units = TextToUtf16(text ? text : "");
  std::string bytes;
  for (char16_t unit : units) {
    // Halves of a surrogate pair are passed through as they are, since one half alone is not a
    // character that has an upper case.
    wint_t c = upper && (unit < 0xD800 || unit > 0xDFFF) ? std::towupper(static_cast<wint_t>(unit))
                                                         : static_cast<wint_t>(unit);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

void Append(NtlmBuffer& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The base64 form into out; its length, 0 when it does not fit.
int EncodeMessage(const NtlmBuffer& message, char* out, int size) {
  // Three bytes, or a started group of three, become four characters: 32 bytes give 4 * (34 / 3) =
  // 44, which needs a buffer of 45 with the closing zero.
  int length = 4 * ((static_cast<int>(message.size()) + 2) / 3);
  if (length + 1 > size) return 0;
  Base64Encode(message.data(), static_cast<int>(message.size()), out);
  return length;
}

CString Utf16LowBytesText(const BYTE* value, int length) {
  std::string bytes;
  // Keeps the low byte of each unit and drops the high one, so only characters up to 0xFF survive.
  // That is enough for the log lines it serves; the responses use the raw bytes.
  for (int i = 0; i < length; i += 2) bytes += static_cast<char>(value[i]);
  return AnsiToText(bytes);
}

}  // namespace

BOOL Random32(DWORD& value) {
  BYTE bytes[4];
  // RAND_bytes reports success with 1. On failure value stays untouched and the caller must not
  // use it.
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return FALSE;
  value = GetDword(bytes);
  return TRUE;
}

CString BytesToHex(const BYTE* bytes, int count) {
  CString text;
  for (int i = 0; i < count; ++i) text.AppendFormat("%02X", bytes[i]);
  return text;
}

CString GetAvPairTypeName(int type) {
  switch (type) {
    case 1: return "Server";
    case 2: return "NT Domain";
    case 3: return "FQDN";
    case 4: return "Domain";
    case 5: return "TLD";
    default: return FormatString("Type[%d]", type);
  }
}

// Returns the base64 length, or 0 when out is too small. The names are optional: a null one
// becomes an empty field.
int ProxyConnection::MakeNtlmNegotiate(char* out, int size, LPCTSTR domain, LPCTSTR workstation) {
  PROXY_LOG(PRIORITY_INFO, Info, "Making NTLM request type 1 (Domain:%s, Workstation:%s)...", domain, workstation);
  std::string domainBytes = EightBitForm(domain), workstationBytes = EightBitForm(workstation);
  NtlmBuffer message(32, 0);
  std::memcpy(message.data(), kSignature, 8);
  PutDword(message, 8, 1);
  PutDword(message, 12, kNegotiateFlags);
  // The domain's field comes first in the header but its bytes come last in the message. With
  // domain CORP and workstation PC1, the workstation lies at 32, the domain at 35 and the message
  // is 39 bytes long.
  PutField(message, 16, domainBytes.size(), 32 + workstationBytes.size());
  PutField(message, 24, workstationBytes.size(), 32);
  Append(message, workstationBytes);
  Append(message, domainBytes);
  DumpDebug("NTLMRequest1 before base64 encoding", message.data(), static_cast<UINT>(message.size()));
  int length = EncodeMessage(message, out, size);
  DumpDebug("NTLMRequest1 after base64 encoding", (out), static_cast<UINT>(length));
  return length;
}

namespace {

// TRUE when every field the reader uses lies inside the decoded message; else the refusal text.
BOOL CheckChallenge(const NtlmBuffer& message, int length, CString& error) {
  // Uses the decoded length and not message.size(), because the buffer is larger than its content
  // and padded with zeros. The length test must come before the compare.
  if (length < 8 || std::memcmp(message.data(), kSignature, 8) != 0) {
    error = "NTLM header not recognized (NTLMSSP was expected)";
    return FALSE;
  }
  if (length < 12 || GetDword(&message[8]) != 2) {
    // A message that ends before its type field is complete is reported as type 0.
    error.Format("Unexpected message type : %d", length < 12 ? 0 : static_cast<int>(GetDword(&message[8])));
    return FALSE;
  }
  if (length < kChallengeHeaderSize) {
    error.Format("NTLM challenge too short (%d bytes)", length);
    return FALSE;
  }
  // Length at 40 and offset at 44 describe the target information, the one variable block that
  // goes into the responses.
  DWORD offset = GetDword(&message[44]), size = GetWord(&message[40]);
  // Added in 64 bits: offset 0xFFFFFFFF with length 16 would wrap to 15 in 32 bits and pass. Once
  // this holds, the offset also fits the int the reader casts it to.
  if (static_cast<ULONGLONG>(offset) + size > static_cast<ULONGLONG>(length)) {
    error.Format("NTLM challenge: target information (offset %u, length %u) outside the message (%d bytes)", offset,
                 size, length);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Both response buffers are filled only on success; on a refused challenge or a failed random draw
// they keep their old content and error holds the reason.
BOOL ProxyConnection::ReadNtlmChallenge(NtlmBuffer& ntResponse, NtlmBuffer& lmResponse, LPCTSTR challengeText,
                                        LPCTSTR user, LPCTSTR domain, LPCTSTR password, CString& error) {
  PROXY_LOG(PRIORITY_INFO, Info, "Parsing NTLM reply...");
  std::string text = TextToAnsi(challengeText ? challengeText : "");
  DumpDebug("NTLMReply before base64 decoding", (text.data()), static_cast<UINT>(text.size()));
  // Base64Decode is given no output size, so the room must be there beforehand. Decoded data is
  // shorter than its text, and the extra 20 bytes keep the buffer non-empty for an empty
  // challenge.
  NtlmBuffer message(text.size() + 20, 0);
  int remainder = 0;
  int length = Base64Decode(text.data(), message.data(), &remainder);
  DumpDebug("NTLMReply after base64 decoding", message.data(), static_cast<UINT>(length));
  if (!CheckChallenge(message, length, error)) {
    PROXY_LOG(PRIORITY_ERROR, Error, "%s", error.GetString());
    return FALSE;
  }
  const BYTE* m = message.data();
  int targetOffset = static_cast<int>(GetDword(m + 44)), targetLength = GetWord(m + 40);
  PROXY_LOG(PRIORITY_INFO, Info, "Flags                     : %08lXh", static_cast<unsigned long>(GetDword(m + 20)));
  PROXY_LOG(PRIORITY_INFO, Info, "Challenge                 : %s", BytesToHex(m + 24, 8).GetString());
  PROXY_LOG(PRIORITY_INFO, Info, "Context                   : %08lX %08lX",
            static_cast<unsigned long>(GetDword(m + 32)), static_cast<unsigned long>(GetDword(m + 36)));
  PROXY_LOG(PRIORITY_INFO, Info, "Target Name Offset        : %d", static_cast<int>(GetDword(m + 16)));
  PROXY_LOG(PRIORITY_INFO, Info, "Target Name Length        : %d", GetWord(m + 12));
  PROXY_LOG(PRIORITY_INFO, Info, "Target Information Offset : %d", targetOffset);
  PROXY_LOG(PRIORITY_INFO, Info, "Target Information Length : %d", targetLength);
  // This walk serves the log alone; the responses take the whole block whether or not it runs.
  if (Log() && Log()->GetLevel() >= PRIORITY_INFO) {
    for (int at = targetOffset; at + 4 <= length;) {
      int type = GetWord(m + at), size = GetWord(m + at + 2);
      // Stops at the end marker, an empty or long value, or one that would run past the decoded
      // data. An entry is a four-byte head and its value, so a value of 8 bytes moves the position
      // by 12.
      if (type == 0 || size == 0 || size > 100 || at + 4 + size > length) break;
      Log()->Info("  TI - Type:%d, Length:%d", type, size);
      Log()->Info("%s : %s", GetAvPairTypeName(type).GetString(), Utf16LowBytesText(m + at + 4, size).GetString());
      at += 4 + size;
    }
  }
  DWORD high = 0, low = 0;
  // Without random bytes there is no login attempt, as both responses depend on the nonce.
  if (!Random32(high) || !Random32(low)) {
    error = "Unable to draw the NTLM client nonce";
    PROXY_LOG(PRIORITY_ERROR, Error, "%s", error.GetString());
    return FALSE;
  }
  ULONGLONG nonce = (static_cast<ULONGLONG>(high) << 32) | low;
  // Counted in units of 100 nanoseconds: Unix time 0 becomes 116444736000000000.
  ULONGLONG timeStamp = (static_cast<ULONGLONG>(std::time(nullptr)) + kSecondsFrom1601To1970) * 10000000ULL;
  NtlmBuffer hash;
  NtlmV2Hash(hash, user, domain, password);
  // The eight bytes at 24 are the server's challenge.
  NtlmV2Responses(ntResponse, lmResponse, hash, m + 24, m + targetOffset, targetLength, nonce, timeStamp);
  return TRUE;
}

void ProxyConnection::NtHash(NtlmBuffer& out, LPCTSTR password) {
  // The password keeps its case, unlike the user and domain names.
  std::string form = SixteenBitForm(password, FALSE);
  // MD4 fills the first 16 bytes; the last five stay zero.
  out.assign(21, 0);
  MD4Digest(form.data(), form.size(), out.data());
}

void ProxyConnection::NtlmV2Hash(NtlmBuffer& out, LPCTSTR user, LPCTSTR domain, LPCTSTR password) {
  PROXY_LOG(PRIORITY_INFO, Info, "Hashing NTLM password (Username:%s, Domain:%s, Password:%s)...", user, domain,
            "********");
  NtlmBuffer ntHash;
  NtHash(ntHash, password);
  // Both names are upper-cased exactly as MakeNtlmAuthenticate sends them, so a peer that hashes
  // the names from the message gets the same bytes. Change the two places together.
  std::string identity = SixteenBitForm(user, TRUE) + SixteenBitForm(domain, TRUE);
  out.assign(16, 0);
  // The key is passed with all 21 bytes. HMAC pads a short key with zeros to its block size, so
  // the five extra zeros give the same result as the 16-byte hash.
  HmacMD5(ntHash.data(), ntHash.size(), identity.data(), identity.size(), out.data());
}

// Computes both proofs from one hash and one nonce. The NT response is a 16-byte HMAC followed by
// the blob it covers, the LM response a 16-byte HMAC followed by the nonce, 24 bytes in all.
void ProxyConnection::NtlmV2Responses(NtlmBuffer& ntResponse, NtlmBuffer& lmResponse, const NtlmBuffer& hash,
                                      const BYTE serverChallenge[8], const BYTE* targetInformation, int length,
                                      ULONGLONG nonce, ULONGLONG timeStamp) {
  PROXY_LOG(PRIORITY_INFO, Info, "NTLM2 calculating response...");
  BYTE nonceBytes[8], timeBytes[8];
  PutQword(nonceBytes, nonce);
  PutQword(timeBytes, timeStamp);
  PROXY_LOG(PRIORITY_DEBUG, Debug, "nonce     : %lld, %s", static_cast<long long>(nonce),
            BytesToHex(nonceBytes, 8).GetString());
  PROXY_LOG(PRIORITY_DEBUG, Debug, "Timestamp : %lld, %s", static_cast<long long>(timeStamp),
            BytesToHex(timeBytes, 8).GetString());
  DumpDebug("Challenge", serverChallenge, 8);
  DumpDebug("TISB", targetInformation, static_cast<size_t>(length));
  // Two version bytes, six zeros, time at 8, nonce at 16 and four zeros make 28 bytes; the target
  // information and four more zeros follow. With 90 bytes of target information the blob has 122
  // bytes and the NT response 138.
  NtlmBuffer blob(28, 0);
  blob[0] = blob[1] = 1;
  std::memcpy(&blob[8], timeBytes, 8);
  std::memcpy(&blob[16], nonceBytes, 8);
  blob.insert(blob.end(), targetInformation, targetInformation + length);
  blob.insert(blob.end(), 4, 0);
  DumpDebug("blob", blob.data(), static_cast<UINT>(blob.size()));
  // The server's challenge is part of the signed data but not of the response; the server puts its
  // own copy in front when it checks.
  NtlmBuffer signedData(serverChallenge, serverChallenge + 8);
  signedData.insert(signedData.end(), blob.begin(), blob.end());
  DumpDebug("challenge+Blob", signedData.data(), static_cast<UINT>(signedData.size()));
  // HmacMD5 writes through a bare pointer, so the 16 bytes must exist before the call, and the
  // blob may be added only afterwards.
  ntResponse.assign(16, 0);
  HmacMD5(hash.data(), hash.size(), signedData.data(), signedData.size(), ntResponse.data());
  ntResponse.insert(ntResponse.end(), blob.begin(), blob.end());
  // The responses are as good as the password for an offline guess: their dumps show only the mask.
  DumpDebug("nthash => HMACMD5(challenge+Blob)", "********", 8);
  NtlmBuffer challengeNonce(serverChallenge, serverChallenge + 8);
  challengeNonce.insert(challengeNonce.end(), nonceBytes, nonceBytes + 8);
  DumpDebug("challenge+nonce", challengeNonce.data(), static_cast<UINT>(challengeNonce.size()));
  lmResponse.assign(16, 0);
  HmacMD5(hash.data(), hash.size(), challengeNonce.data(), challengeNonce.size(), lmResponse.data());
  lmResponse.insert(lmResponse.end(), nonceBytes, nonceBytes + 8);
  DumpDebug("lmhash => HMACMD5(challenge+nonce)", "********", 8);
}

// Expects the buffers ReadNtlmChallenge filled, and returns the base64 length or 0 when out is too
// small.
int ProxyConnection::MakeNtlmAuthenticate(char* out, int size, const NtlmBuffer& ntResponse,
                                          const NtlmBuffer& lmResponse, LPCTSTR user, LPCTSTR domain,
                                          LPCTSTR workstation) {
  PROXY_LOG(PRIORITY_INFO, Info, "Making NTLM request type 3 (Username:%s, Domain:%s, Workstation:%s)...", user, domain,
            workstation);
  std::string domainBytes = SixteenBitForm(domain, TRUE), userBytes = SixteenBitForm(user, TRUE),
              workstationBytes = SixteenBitForm(workstation, TRUE);
  // Offsets are worked out before anything is appended, so they must follow the order of the
  // appends below. For CORP, ANNA and PC1 in 16-bit form, the user lies at 72, the workstation at
  // 80, the LM response at 86 and the NT response at 110.
  size_t userOffset = 64 + domainBytes.size(), workstationOffset = userOffset + userBytes.size();
  size_t lmOffset = workstationOffset + workstationBytes.size(), ntOffset = lmOffset + lmResponse.size();
  size_t total = ntOffset + ntResponse.size();
  NtlmBuffer message(64, 0);
  std::memcpy(message.data(), kSignature, 8);
  PutDword(message, 8, 3);
  PutField(message, 12, lmResponse.size(), lmOffset);
  PutField(message, 20, ntResponse.size(), ntOffset);
  PutField(message, 28, domainBytes.size(), 64);
  PutField(message, 36, userBytes.size(), userOffset);
  PutField(message, 44, workstationBytes.size(), workstationOffset);
  // No session key is sent: its field has length 0 and points to the end of the message.
  PutField(message, 52, 0, total);
  PutDword(message, 60, kAuthenticateFlags);
  Append(message, domainBytes);
  Append(message, userBytes);
  Append(message, workstationBytes);
  message.insert(message.end(), lmResponse.begin(), lmResponse.end());
  message.insert(message.end(), ntResponse.begin(), ntResponse.end());
  // The message carries the responses: its dumps show only the mask.
  DumpDebug("NTLMRequest3 before base64 encoding", "********", 8);
  int length = EncodeMessage(message, out, size);
  DumpDebug("NTLMRequest3 after base64 encoding", "********", 8);
  return length;
}
