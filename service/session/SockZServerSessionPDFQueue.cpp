// The PDF queue's entry: a PDF job text for the queue (90).
// Until that family is built its commands answer "command N not served".
#include "service/session/SockZServerSession.h"

void CSockZServerSession::ServePDFQueue() { ReplyNotServed(m_command); }
