/*
 * Counts a PDF's pages by its page tree and, only when that cannot be read, by searching the raw
 * bytes for count entries.
 */
#include "productcommon/common/PdfPageCount.h"

// Must stand before the qpdf headers, which read it while they are included.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const size_t kBlock = 8192;
// Enough for an entry split between blocks: the tag's 7 bytes and 9 digits make 16.
const size_t kCarry = 32;
const char kTag[] = "/Count ";
const size_t kTagLength = sizeof(kTag) - 1;

// The value of the digits at text; 9 digits at most, `cut` set when there were more than 8.
UINT ReadCount(const char* text, const char* end, bool& cut) {
  UINT value = 0;
  int digits = 0;
  for (; text < end && std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    if (digits == 9) break;
    value = value * 10 + static_cast<UINT>(*text - '0');
    ++digits;
  }
  cut = digits > 8;
  return value;
}

}  // namespace

UINT ScanPdfPageCount(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  std::vector<char> buffer(kCarry + kBlock);
  size_t kept = 0;
  UINT count = 0;
  for (size_t n; (n = std::fread(buffer.data() + kept, 1, kBlock, file)) > 0;) {
    const char* begin = buffer.data();
    const char* end = begin + kept + n;
    for (const char* at = begin; (at = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), kTag,
                                                                       kTagLength))) != nullptr;
         at += kTagLength) {
      bool cut = false;
      // The last match wins. An entry cut by the block's end, such as "/Count 12" before "34", is
      // met again in the carried bytes and then gives 1234.
      count = ReadCount(at + kTagLength, end, cut);
      if (cut) {
        std::fclose(file);
        return count;
      }
    }
    kept = std::min(kCarry, kept + n);
    // The ranges can overlap after a short read, so memmove rather than memcpy.
    std::memmove(buffer.data(), end - kept, kept);
  }
  std::fclose(file);
  return count;
}

BOOL ReadPdfPageTree(const char* path, BOOL recover, UINT& pages) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(recover);
    pdf.processFile(path);
    // Assigned only once the whole tree is read; an exception before that leaves the caller's
    // value alone.
    pages = static_cast<UINT>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    return TRUE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

UINT CountPdfPages(const char* path) {
  UINT pages = 0;
  // A tree that opens with no pages gives 0 without a scan.
  return ReadPdfPageTree(path, TRUE, pages) ? pages : ScanPdfPageCount(path);
}
