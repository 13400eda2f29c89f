// The base of the V3 command handlers: the engine's context and reply frame, and the failure rule of
// every handler ("<command>: <reason>" as the error text, written to the log at Error).
#pragma once

#include "client/agent/ClientContext.h"
#include "client/agent/VCReplyFrame.h"
#include "platform/String.h"
#include "platform/Win32Types.h"

class CVCCommands {
 protected:
  CVCCommands(CClientContext& context, CVCReplyFrame& reply) : m_context(context), m_reply(reply) {}

  BOOL Fail(CString& error, LPCTSTR command, LPCTSTR reason) const;
  WORD Language() const { return m_context.GetLanguage(); }

  CClientContext& m_context;
  CVCReplyFrame& m_reply;
};
