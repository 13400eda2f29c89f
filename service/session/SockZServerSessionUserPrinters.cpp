// The per-user printers family's entry: creating (60) and removing (61, 62) a user's printers.
// Until that family is built its commands answer "command N not served".
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeUserPrinters() { ReplyNotServed(m_command); }
