// The entry of the user's printers list (38).
// Until that family is built its commands answer "command N not served".
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeUserPrintersList() { ReplyNotServed(m_command); }
