/*
 * Runs the page's requests against the service, each on a fresh connection that is closed once the
 * request is done. Removals go through one shared loop that asks and then calls the port or
 * printer step; duplicates read the original, create the copy and hand back its name, which
 * DeletePort or DeletePrinter can then remove. Rights requests only lend an open connection to the
 * rights object. In the removal steps FALSE stands for a failed connection, while a refused
 * request shows a box and counts as done.
 */
#include "console/ui/PortsPrintersActions.h"

#include "console/config/ConsoleMessages.h"

#include <wx/defs.h>

// Removal needs one or more selected, the other states exactly one: 2 ports and 1 printer give
// removePorts, removePrinters and onePrinter, but not onePort.
TPageButtons CPortsPrintersActions::Buttons(int selectedPorts, int selectedPrinters) {
  TPageButtons buttons;
  buttons.removePorts = selectedPorts != 0;
  buttons.onePort = selectedPorts == 1;
  buttons.removePrinters = selectedPrinters != 0;
  buttons.onePrinter = selectedPrinters == 1;
  return buttons;
}

void CPortsPrintersActions::Error(const CString& text) const { m_link.Box(text, wxOK | wxICON_ERROR); }

BOOL CPortsPrintersActions::Reload(BOOL wantAllPrinters) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return FALSE;
  // Read into a local object first, so a refused request cannot disturb the configuration already
  // held.
  CJSon config;
  BOOL read = sock.GetPortsPrintersConfig(wantAllPrinters, FALSE, -1, config);
  if (read) m_config = config;
  sock.Close();
  return read;
}

BOOL CPortsPrintersActions::Remove(const CStringArray& names, int askMessage,
                                   BOOL (CPortsPrintersActions::*remove)(const CString&)) {
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    CString ask = CConsoleMessages::Format(m_link.language, askMessage, names[i].GetString());
    // A No skips just this name; the following ones are still asked. No is the default button, so
    // Enter alone does not delete.
    if (m_link.Box(ask, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxID_YES) continue;
    if (!(this->*remove)(names[i])) return FALSE;
  }
  return TRUE;
}

BOOL CPortsPrintersActions::RemovePorts(const CStringArray& names) {
  return Remove(names, 292, &CPortsPrintersActions::RemovePortOn);
}

BOOL CPortsPrintersActions::RemovePrinters(const CStringArray& names) {
  return Remove(names, 297, &CPortsPrintersActions::RemovePrinterOn);
}

BOOL CPortsPrintersActions::RemovePortOn(const CString& name) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return FALSE;
  if (!sock.DeletePort(name)) {
    Error(CConsoleMessages::Format(m_link.language, 294, name.GetString(), sock.GetLastError().GetString()));
  }
  sock.Close();
  return TRUE;
}

BOOL CPortsPrintersActions::RemovePrinterOn(const CString& name) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return FALSE;
  if (!sock.DeletePrinter(name, 10, TRUE)) {
    Error(CConsoleMessages::Format(m_link.language, 298, name.GetString(), sock.GetLastError().GetString()));
  }
  sock.Close();
  return TRUE;
}

void CPortsPrintersActions::DeletePort(const CString& name) { RemovePortOn(name); }

void CPortsPrintersActions::DeletePrinter(const CString& name) { RemovePrinterOn(name); }

CString CPortsPrintersActions::DuplicatePort(const CString& name) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return "";
  CPortConfig config;
  CString copy;
  if (!sock.GetPortConfig(name, config, TROVANEL_MONITOR_NAME)) {
    Error(FormatString("Unable to read port config (%s)", sock.GetLastError().GetString()));
  } else if (!sock.AddPort(copy, nullptr, nullptr)) {
    Error(CConsoleMessages::Format(m_link.language, 293, sock.GetLastError().GetString()));
    // Whatever the failed call left in copy is dropped, as a returned name means that a port was
    // added.
    copy.Empty();
  } else {
    // The read gives the attached hosts in place of the remote hosts of a dynamic port; the copy keeps
    // its own hosts empty (the dynamic hosts list is not copied).
    if (config.DynamicHosting) config.RemoteHost.Empty();
    // A refusal here still returns the name, since the port has been added by then and the caller
    // may need to delete it.
    if (!sock.SetPortConfig(copy, config)) {
      Error(CConsoleMessages::Format(m_link.language, 295, copy.GetString(), sock.GetLastError().GetString()));
    }
  }
  sock.Close();
  return copy;
}

CString CPortsPrintersActions::DuplicatePrinter(const CString& name) {
  // The prefix is put before any name, even one that already has it, so a copy of a copy carries
  // it twice.
  CString copy = FormatString("%s %s", CConsoleMessages::GetConsoleMessageText(m_link.language, 0, 116).GetString(),
                              name.GetString());
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return "";
  CPrinterConfig config;
  if (!sock.GetPrinterConfig(name, config)) {
    Error(FormatString("Unable to read printer config (%s)", sock.GetLastError().GetString()));
    copy.Empty();
  } else if (!sock.AddPrinter(copy, config)) {
    Error(CConsoleMessages::Format(m_link.language, 296, sock.GetLastError().GetString()));
    copy.Empty();
  }
  sock.Close();
  return copy;
}

BOOL CPortsPrintersActions::ReadRights(CUserPrinterRights& rights) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) {
    // Records the reason in the rights object, as no request runs that could do it.
    rights.SetReadFailed(sock.GetLastError());
    return FALSE;
  }
  BOOL read = rights.ReadRights(sock);
  sock.Close();
  return read;
}

BOOL CPortsPrintersActions::WriteRights(CUserPrinterRights& rights) {
  CTrovanelSockZ sock;
  if (!m_link.Connect(sock)) return FALSE;
  BOOL written = rights.WriteRights(sock);
  sock.Close();
  return written;
}
