// CFileStream: the output file of the text-to-PDF writer, a CFileText with nothing of its own.
#pragma once

#include "commonlibcpp/base/FileText.h"

class CFileStream : public CFileText {};
