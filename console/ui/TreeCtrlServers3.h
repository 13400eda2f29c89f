// A servers tree without drag and drop or label editing: the drag-and-drop tree's hooks refuse both,
// so the toolkit's tree handles everything itself. The console shows none; it is kept for the
// windows that list servers without rearranging them.
#pragma once

#include "console/ui/TreeCtrlDragDrop.h"

class CTreeCtrlServers3 : public CTreeCtrlDragDrop {
 public:
  CTreeCtrlServers3(wxWindow* parent, wxWindowID id) : CTreeCtrlDragDrop(parent, id) {}

  BOOL CanDrag(const wxTreeItemId&) override { return FALSE; }
  BOOL CanEditLabel(const wxTreeItemId&) override { return FALSE; }
};
