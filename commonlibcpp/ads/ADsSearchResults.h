// The rows of one search, in the order the directory returned them.
#pragma once

#include "commonlibcpp/ads/ADsObjectEntry.h"

class CADsSearchResults : public CArray<CADsObjectEntry> {};
