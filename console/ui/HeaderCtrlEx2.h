// The column drag of a sortable list's header: a button press on a title arms it, the first move
// with the button held starts the drag (the widths copied, the mouse captured), each move over
// another column draws a drop marker (a triangle pointing down at the column's left edge), and the
// release hands (owner, source column, target position) to the callback unless the target is the
// source or the place just after it. The generic list's header has no column drag of its own; this
// class takes the header window's mouse events before the toolkit's and keeps them while it drags.
// The drag rules (DragButtonDown, DragMove, DragButtonUp) run without a display.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/Win32Types.h"

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <vector>

class wxListCtrl;

class CHeaderCtrlEx2 {
 public:
  typedef void (*MoveColumnCallback)(void* owner, int source, int target);

  CHeaderCtrlEx2(void* owner, MoveColumnCallback callback) : m_callback(callback), m_owner(owner) {}
  CHeaderCtrlEx2(const CHeaderCtrlEx2&) = delete;
  CHeaderCtrlEx2& operator=(const CHeaderCtrlEx2&) = delete;

  BOOL EnableDrag(BOOL enable);
  void SetMoveColumnCallback(void* owner, MoveColumnCallback callback);
  // The list whose header window's mouse events drive the drag.
  void Attach(wxListCtrl& list, wxWindow& header);

  // The drag without a window: x in header coordinates, the columns' widths. DragButtonDown and
  // DragMove answer whether the toolkit's own handling follows; DragMove sets markerChanged when the
  // marker is to move to GetMarkerRect.
  BOOL DragButtonDown(int x, const std::vector<int>& widths);
  BOOL DragMove(int x, BOOL leftDown, const std::vector<int>& widths, int height, BOOL& markerChanged);
  // TRUE when a drag ended (the callback ran when the drop moves the column).
  BOOL DragButtonUp();

  BOOL IsDragging() const { return m_dragging; }
  int GetSourceColumn() const { return m_source; }
  int GetTargetPosition() const { return m_target; }
  const wxRect& GetMarkerRect() const { return m_marker; }

  // The column whose span holds x (0 at or left of 0, the count beyond the last column).
  static int TargetAt(int x, const std::vector<int>& widths);
  // The title under x, -1 on a divider (3 pixels either side of a column's edge) or past the last.
  static int TitleAt(int x, const std::vector<int>& widths);

 private:
  std::vector<int> ListWidths() const;
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void DrawMarker(const wxRect& previous);

  BOOL m_dragEnabled = FALSE;
  BOOL m_armed = FALSE;
  BOOL m_dragging = FALSE;
  std::vector<int> m_widths;  // only during a drag
  int m_source = 0;
  int m_target = 0;
  wxRect m_marker;
  MoveColumnCallback m_callback;
  void* m_owner;
  wxListCtrl* m_list = nullptr;
  wxWindow* m_header = nullptr;
};
