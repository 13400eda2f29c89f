// The list type of the directory records (one distinguished name an item, for instance).
#pragma once

#include "platform/Array.h"

class CADsStringArray : public CStringArray {};
