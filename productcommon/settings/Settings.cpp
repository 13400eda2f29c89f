#include "productcommon/settings/Settings.h"

// The registry store is not in the tree yet: the setting reads as absent.
int RegGetHKLMTrovanelCompressionLevel() { return -1; }
