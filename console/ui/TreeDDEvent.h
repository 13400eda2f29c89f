// The notifications of the drag-and-drop tree to its parent: an item dropped on an allowed target
// (NM_TREEDD_DROPPED: the dragged item and the target, an item or the hidden root for the top level),
// and a label edit that the tree accepted (NM_TREEDD_LABELEDITED: the item and the new text). Both
// travel up to the parent as command events, handled before the tree goes on.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/event.h>
#include <wx/treebase.h>

#define NM_TREEDD_DROPPED (-599)
#define NM_TREEDD_LABELEDITED (-600)

class CTreeDDEvent : public wxCommandEvent {
 public:
  CTreeDDEvent(wxEventType type, int id, int code) : wxCommandEvent(type, id) { SetInt(code); }
  wxEvent* Clone() const override { return new CTreeDDEvent(*this); }

  int GetCode() const { return GetInt(); }
  wxTreeItemId m_item;
  wxTreeItemId m_target;
  CString m_label;
};

wxDECLARE_EVENT(wxEVT_TREEDD_DROPPED, CTreeDDEvent);
wxDECLARE_EVENT(wxEVT_TREEDD_LABELEDITED, CTreeDDEvent);
