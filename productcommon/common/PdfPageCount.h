// The page count of a PDF file: its page tree read with libqpdf (object streams and cross-reference
// streams included); a file the library cannot open is scanned for its last "/Count n" instead.
// 0 when the file cannot be read or names no count.
#pragma once

#include "platform/Win32Types.h"

UINT CountPdfPages(const char* path);
// The page tree read with libqpdf: TRUE with its page count when the library opens the file (`recover`:
// also one whose cross-reference table it must rebuild, as a damaged or truncated file's), else FALSE.
BOOL ReadPdfPageTree(const char* path, BOOL recover, UINT& pages);
// The scan alone: blocks of 8192 bytes, each after the last 32 bytes of the one before; a number of
// more than 8 digits gives its first 9 and ends the scan.
UINT ScanPdfPageCount(const char* path);
