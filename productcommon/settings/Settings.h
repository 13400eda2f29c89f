// Machine-wide settings of the product key Software\Brevok\Trovanel.
#pragma once

// The zlib level of the frames a framed-protocol client sends (value SockZCompressionLevel);
// -1 (zlib's default) when the key or the value cannot be read.
int RegGetHKLMTrovanelCompressionLevel();
