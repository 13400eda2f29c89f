// The controls the settings pages are built of: group boxes, labels, edits, check boxes and browse
// buttons, each carrying its control id as its wx id (their texts come from the sheet's relabelling),
// and the text conversions between the pages' values and the toolkit. User-interface thread only.
#pragma once

// Ours first: the toolkit's headers then keep their own _T.
#include "platform/String.h"
#include "platform/Win32Types.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

class CPropertyPage;

wxString ToWx(const CString& text);
CString FromWx(const wxString& text);

// A group box whose vertical sizer is added to the sizer.
wxStaticBoxSizer* AddGroup(wxWindow* page, wxSizer* sizer, int id);
// A horizontal row added to the sizer.
wxBoxSizer* AddRow(wxSizer* sizer);
wxStaticText* AddLabel(wxWindow* page, wxSizer* row, int id);
// An edit that takes the row's free width.
wxTextCtrl* AddEdit(wxWindow* page, wxSizer* row, int id, long style = 0);
wxCheckBox* AddCheck(wxWindow* page, wxSizer* sizer, int id);
// The "..." button of a file or folder choice.
wxButton* AddBrowseButton(wxWindow* page, wxSizer* row, int id);

// The controls of the ids shown or hidden, enabled or not (ids the page lacks are skipped).
void ShowControls(wxWindow& page, std::initializer_list<int> ids, bool show);
void EnableControls(wxWindow& page, std::initializer_list<int> ids, bool enable);

// The edit's text set without a change event, so that filling a page is no edit.
void SetEditText(wxTextCtrl& edit, const CString& text);

// The folder picker opened on the edit's text; the chosen folder replaces it (no change event). FALSE
// when cancelled.
BOOL ChooseFolderInto(wxWindow* page, wxTextCtrl& edit);

// After the events that filling the page queued, the sheet's changed state is cleared (what posting
// PSM_UNCHANGED to the sheet does); the page's own state stays as it is.
void PostSheetUnchanged(CPropertyPage& page);
