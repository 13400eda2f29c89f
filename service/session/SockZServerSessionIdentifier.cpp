// The direct-print identifiers' entry: the port that takes an identifier (201).
// Until that family is built its commands answer "command N not served".
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeIdentifier() { ReplyNotServed(m_command); }
