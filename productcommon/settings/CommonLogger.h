// The product common layer's logger ("net.brevok.Trovanel.Common"), bound once per process by
// CTrovanelCommon::Init. It is kept here, below the common layer, because the module-flag writers
// and the reader lookup of this library log through it too. Until a program binds it, it is null
// and they log nothing.
#pragma once

#include "commonlibcpp/log/Logger.h"

class CCommonLogger {
 public:
  static CLogger* Get();
  // The first logger bound stays; later calls change nothing.
  static void Bind(CLogger* logger);
};
