/*
 * Turns two stored texts, the server list and the sites table, into rows of host, label and
 * subnet, and builds both texts again from the rows. Fill joins the two by label, and
 * GetServersText and GetSitesTable separate them again. CheckRow keeps separators and repeated
 * labels out of the fields, but neither AddRow nor SetRow calls it, so the caller has to ask
 * first.
 */
#include "console/ui/ListCtrlTrovanelServers.h"

#include "console/config/ConsoleMessages.h"
#include "platform/Array.h"

namespace {

struct TColumn {
  int title;
  int width;
};
const TColumn kColumns[] = {{285, 180}, {53, 250}, {54, 250}};
const int kColumnCount = 3;

// The pieces of the text between the separators, empty ones too (a text without separator is one piece).
CStringArray Pieces(const CString& text, char separator) {
  // With ';' the text "a;;b" gives "a", "" and "b". An empty text gives one empty piece, so the
  // result has at least one element.
  CStringArray pieces;
  for (int start = 0;;) {
    int end = text.Find(separator, start);
    pieces.Add(text.Mid(start, end < 0 ? text.GetLength() - start : end - start));
    if (end < 0) break;
    start = end + 1;
  }
  return pieces;
}

CString SubnetOfLabel(const CStringArray& sites, const CString& label) {
  for (int i = 0; i < sites.GetSize(); ++i) {
    int equal = sites[i].Find('=');
    // Passes over pieces without '=' (-1) and pieces whose label is empty (0).
    if (equal <= 0) continue;
    if (sites[i].Left(equal).CompareNoCase(label) == 0) return sites[i].Mid(equal + 1);
  }
  return CString();
}

}  // namespace

CListCtrlTrovanelServers::CListCtrlTrovanelServers(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                                   const wxSize& size)
    : CListCtrlEx(parent, id, pos, size) {}

void CListCtrlTrovanelServers::InitColumns(CListCells& cells, WORD language) {
  for (int column = 0; column < kColumnCount; ++column) {
    cells.InsertColumn(column, CConsoleMessages::GetConsoleMessageText(language, 0, kColumns[column].title), 0,
                       kColumns[column].width);
  }
}

void CListCtrlTrovanelServers::InitColumns(WORD language) {
  for (int column = 0; column < kColumnCount; ++column) {
    InsertColumn(column, CConsoleMessages::GetConsoleMessageText(language, 0, kColumns[column].title),
                 wxLIST_FORMAT_LEFT, kColumns[column].width);
  }
}

void CListCtrlTrovanelServers::RelabelColumns(WORD language) {
  for (int column = 0; column < kColumnCount; ++column) {
    SetColumnTitle(column, CConsoleMessages::GetConsoleMessageText(language, 0, kColumns[column].title));
  }
}

void CListCtrlTrovanelServers::Fill(CListCells& cells, const CString& servers, const CString& sites) {
  cells.DeleteAllItems();
  CStringArray siteList = Pieces(sites, ';');
  CStringArray entries = Pieces(servers, '*');
  for (int i = 0; i < entries.GetSize(); ++i) {
    if (entries[i].IsEmpty()) continue;
    int bang = entries[i].Find('!');
    CString host = bang < 0 ? entries[i] : entries[i].Left(bang);
    // Text after a second '!' is dropped: "h!l!x" gives host "h" and label "l". Index 0 exists
    // even when nothing follows the '!', as Pieces then returns one empty piece.
    CString label = bang < 0 ? CString() : Pieces(entries[i].Mid(bang + 1), '!')[0];
    // The stored order is kept: a list the user did not touch is saved as it came.
    int row = cells.InsertItem(cells.GetItemCount(), host);
    cells.SetCellText(row, 1, label);
    cells.SetCellText(row, 2, label.IsEmpty() ? CString() : SubnetOfLabel(siteList, label));
  }
}

void CListCtrlTrovanelServers::Fill(const CString& servers, const CString& sites) {
  Fill(Cells(), servers, sites);
  Refresh();
}

CString CListCtrlTrovanelServers::GetServersText(const CListCells& cells) {
  CString text;
  for (int row = 0; row < cells.GetItemCount(); ++row) {
    if (row) text += "*";
    // The '!' is written without a label too: host "a" gives "a!", which Fill reads back as the
    // same row.
    text += cells.GetCellText(row, 0) + "!" + cells.GetCellText(row, 1);
  }
  return text;
}

CString CListCtrlTrovanelServers::GetSitesTable(const CListCells& cells) {
  CString text;
  for (int row = 0; row < cells.GetItemCount(); ++row) {
    CString subnet = cells.GetCellText(row, 2);
    if (subnet.IsEmpty()) continue;
    text += cells.GetCellText(row, 1) + "=" + subnet;
    // Looks at the row's position, not at whether another subnet follows. With label A on subnet 1
    // and a last row without subnet the text is "A=1;", and SubnetOfLabel skips the empty piece
    // after the ';'.
    if (row + 1 < cells.GetItemCount()) text += ";";
  }
  return text;
}

int CListCtrlTrovanelServers::AddRow(CListCells& cells, const CString& host, const CString& label,
                                     const CString& subnet) {
  // The <= below steps past equal hosts, so a new row goes after its duplicates. Rows from Fill
  // need not be sorted: adding "b" to "c", "a" stops at once and gives place 0.
  int place = 0;
  while (place < cells.GetItemCount() && cells.GetCellText(place, 0).CompareNoCase(host) <= 0) ++place;
  int row = cells.InsertItem(place, host);
  cells.SetCellText(row, 1, label);
  cells.SetCellText(row, 2, subnet);
  return row;
}

int CListCtrlTrovanelServers::AddRow(const CString& host, const CString& label, const CString& subnet) {
  int row = AddRow(Cells(), host, label, subnet);
  Refresh();
  return row;
}

BOOL CListCtrlTrovanelServers::GetRow(const CListCells& cells, int row, CString& host, CString& label,
                                      CString& subnet) {
  // On FALSE the three outputs keep their old values.
  if (row < 0 || row >= cells.GetItemCount()) return FALSE;
  host = cells.GetCellText(row, 0);
  label = cells.GetCellText(row, 1);
  subnet = cells.GetCellText(row, 2);
  return TRUE;
}

BOOL CListCtrlTrovanelServers::SetRow(int row, const CString& host, const CString& label, const CString& subnet) {
  // The && stops at the first cell that cannot be set. The row keeps its place even if the new
  // host would sort elsewhere.
  BOOL set = Cells().SetCellText(row, 0, host) && Cells().SetCellText(row, 1, label) &&
             Cells().SetCellText(row, 2, subnet);
  Refresh();
  return set;
}

CString CListCtrlTrovanelServers::CheckSeparators(const CString& text, const char* separators) {
  CString refusal;
  // The order of the separators decides, not their place in the text: "a*b!c" tested for "!*"
  // names '!'.
  for (const char* separator = separators; *separator; ++separator) {
    if (text.Find(*separator) < 0) continue;
    refusal.Format("'%s' must not hold the character '%c'.", text.GetString(), *separator);
    break;
  }
  return refusal;
}

CString CListCtrlTrovanelServers::CheckRow(const CListCells& cells, int row, const CString& host,
                                           const CString& label, const CString& subnet) {
  for (const CString* text : {&host, &label, &subnet}) {
    // Each field is tested for the separators of the texts it is written to: the host for the
    // server list, the subnet for the sites table, the label for both.
    CString refusal = CheckSeparators(*text, text == &host ? "!*" : text == &label ? "!*=;" : "=;");
    if (!refusal.IsEmpty()) return refusal;
  }
  // Returning before the search below lets several rows go without a label.
  if (label.IsEmpty()) return subnet.IsEmpty() ? CString() : CString("A subnet needs a server label.");
  // The row being edited is passed over so that it can keep its own label; -1 equals no index, so
  // a new row is compared with every row.
  for (int other = 0; other < cells.GetItemCount(); ++other) {
    if (other != row && cells.GetCellText(other, 1).CompareNoCase(label) == 0) {
      CString refusal;
      refusal.Format("The server label '%s' is already used.", label.GetString());
      return refusal;
    }
  }
  return CString();
}
