/*
 * Gives one-call digests of files, buffers and texts, all run through one member context, so an
 * object can serve only one computation at a time.
 */
#include "commonlibcpp/base/MD5Hash.h"

#include "commonlibcpp/base/Digest.h"
#include "platform/CodePage.h"

BOOL CMD5Hash::HashFile(const char* path, BYTE digest[16]) { return DigestFile(m_context, path, digest); }

BOOL CMD5Hash::HashFileText(const char* path, CString& text) { return DigestFileText(m_context, path, text); }

BOOL CMD5Hash::HashBuffer(const void* data, size_t length, CString& text) {
  m_context.Init();
  m_context.Update(data, length);
  return m_context.GetHashText(text);
}

BOOL CMD5Hash::HashText(const char* text, CString& hashText) {
  // A null text hashes like an empty one.
  std::string ansi = TextToAnsi(text ? text : "");
  return HashBuffer(ansi.data(), ansi.size(), hashText);
}
