// The one-column lists of the printer rights dialog (users, subnets, AD OUs, workstations): a
// sortable list that shows the rows the dialog's logic keeps (CRightsEntries) and hands back the
// user's selection. As the lists choose no sort column, a title click does not reorder them.
#pragma once

#include "console/ui/ListCtrlEx2.h"

class CListCtrlRights : public CListCtrlEx2 {
 public:
  // The column's title message and width in pixels.
  CListCtrlRights(wxWindow* parent, wxWindowID id, int titleMessage, int width);

  // The one left-aligned column titled in the language.
  void InitColumn(WORD language);
  // The rows (and their selection) of the logic shown.
  void ShowRows(const CListCells& rows);

 private:
  int m_titleMessage;
  int m_width;
};
