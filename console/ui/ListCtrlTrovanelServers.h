// The print servers of the user program (list 1027): one row per server with its host text, label and
// the subnet associated with the label. The rows live in CListCells; the static forms of the text
// operations work on the cells alone (no display), the members on the list's own cells.
//
// Server list text: "host!label" entries joined by '*'. Sites table: "label=subnet" for each row with a
// subnet, followed by ';' unless the row is the list's last.
#pragma once

#include "console/ui/ListCtrlEx.h"

#define IDC_TROVANEL_SERVERS_LIST 1027

class CListCtrlTrovanelServers : public CListCtrlEx {
 public:
  CListCtrlTrovanelServers(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);

  // The three columns with their titles in the language; the titles set again.
  static void InitColumns(CListCells& cells, WORD language);
  void InitColumns(WORD language);
  void RelabelColumns(WORD language);

  // The rows of the texts in the server list's order (empty entries skipped); a row's subnet is that of
  // the first sites-table piece whose label equals the row's without regard to case.
  static void Fill(CListCells& cells, const CString& servers, const CString& sites);
  void Fill(const CString& servers, const CString& sites);
  static CString GetServersText(const CListCells& cells);
  CString GetServersText() { return GetServersText(Cells()); }
  static CString GetSitesTable(const CListCells& cells);
  CString GetSitesTable() { return GetSitesTable(Cells()); }

  // A new row before the first whose host text sorts after its own (without regard to case).
  static int AddRow(CListCells& cells, const CString& host, const CString& label, const CString& subnet);
  int AddRow(const CString& host, const CString& label, const CString& subnet);
  static BOOL GetRow(const CListCells& cells, int row, CString& host, CString& label, CString& subnet);
  BOOL GetRow(int row, CString& host, CString& label, CString& subnet) {
    return GetRow(Cells(), row, host, label, subnet);
  }
  BOOL SetRow(int row, const CString& host, const CString& label, const CString& subnet);

  // "" when the texts may be the row's (-1: a new row), else why not: a separator of the lists in a
  // field, a subnet without label, or a label another row has (without regard to case).
  // "" when the text holds none of the separators, else the refusal naming the first one found.
  static CString CheckSeparators(const CString& text, const char* separators);
  static CString CheckRow(const CListCells& cells, int row, const CString& host, const CString& label,
                          const CString& subnet);
};
