// The network an address lies in, as text ("10.1.2.0/24", "2001:db8:0:100::/56"), for the limits that
// count a remote peer by its networks (the connection budgets, the log-on throttle): one peer holds a
// whole IPv6 /64 at least, and often a /56 or a /48, where it holds one IPv4 address or a few.
#pragma once

#include "platform/String.h"

// The address's network of that many leading bits; empty when the text is no address, or its family has
// fewer bits (an IPv4 address has no /64). A link-local address's zone stays on its network
// ("fe80::/64%eth0"): peers of two links share none.
CString AddressNetwork(const CString& address, int bits);
