// The direct-print identification: 3 s after the start and then every 300 s, this host's identifier
// (TrovanelSvcTrovanelDIdentifier, %NAME% references expanded) and its address go to every print
// server of TrovanelSvcTrovanelSHost ("host[:port]" items separated by ','; 4558 when no port) as
// command 201. The address announced is the local address a connection to that server takes (the
// source address of its route), which the server can reach: the host's own name may resolve to a
// loopback address (Debian's 127.0.1.1) that no other host reaches.
#pragma once

#include "service/jobs/CheckerRecord.h"

UINT TrovanelDIdentThread(CheckerRecord* record);
// One pass: every server of the setting once. Exposed for the thread and its tests.
void SendTrovanelDIdent(const CheckerRecord& record);
