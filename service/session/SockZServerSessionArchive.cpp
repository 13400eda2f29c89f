// The archive family's entry: archive file names and records (50, 51), a user's archived documents (52 to 54) and mobile devices (401, 402).
// Until that family is built its commands answer "command N not served".
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServeArchive() { ReplyNotServed(m_command); }
