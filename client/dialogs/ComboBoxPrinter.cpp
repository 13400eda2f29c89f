/*
 * Keeps a sorted list of names and one selected index, and mirrors both into a wxChoice while one
 * is bound. Fill, SetCurSel and Bind change the list's state and then call Show, which rebuilds
 * the control from it. In the other direction GetCurSel reads the control, since the user may have
 * moved the selection there.
 */
#include "client/dialogs/ComboBoxPrinter.h"

#include <wx/choice.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/Spooler.h"
#include "productcommon/common/PrinterConfig.h"

BOOL GetLocalPrinterNames(CStringArray& names, BOOL withConnections) {
  names.RemoveAll();
  return CPrinterConfig::EnumPrinterNames(names, withConnections, nullptr, PRINTER_ENUM_LOCAL);
}

void CComboBoxPrinter::Bind(wxChoice* control) {
  // The old control's selection is saved first, so the new control, or the list alone after a
  // null, goes on with the same index.
  if (m_control) m_selected = m_control->GetSelection();
  m_control = control;
  Show();
}

BOOL CComboBoxPrinter::Fill(LPCTSTR selected, const CStringArray& printers, const CStringArray& extraItems) {
  std::vector<CString> items;
  for (int i = 0; i < extraItems.GetSize(); ++i) items.push_back(extraItems[i]);
  for (int i = 0; i < printers.GetSize(); ++i) items.push_back(printers[i]);
  // Stable, so names that differ in case alone keep their input order, extra items before
  // printers.
  std::stable_sort(items.begin(), items.end(),
                   [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  m_items.RemoveAll();
  m_selected = -1;
  for (const CString& item : items) {
    // The size before Add is the index the item is about to get; the test for a negative index
    // makes the first match win.
    if (m_selected < 0 && selected && item.CompareNoCase(selected) == 0) m_selected = m_items.GetSize();
    m_items.Add(item);
  }
  // With no match the first item is selected; an empty list keeps -1.
  if (m_selected < 0 && !m_items.IsEmpty()) m_selected = 0;
  Show();
  return TRUE;
}

BOOL CComboBoxPrinter::FillWithPrinters(LPCTSTR selected, const CStringArray& extraItems, BOOL withConnections) {
  CStringArray printers;
  GetLocalPrinterNames(printers, withConnections);
  return Fill(selected, printers, extraItems);
}

void CComboBoxPrinter::GetPrinterNames(CStringArray& names) const {
  names.RemoveAll();
  for (int i = 0; i < m_items.GetSize(); ++i) names.Add(m_items[i]);
}

int CComboBoxPrinter::GetCurSel() const { return m_control ? m_control->GetSelection() : m_selected; }

void CComboBoxPrinter::SetCurSel(int index) {
  // An index outside the list clears the selection: with three items, 3 becomes -1.
  m_selected = index >= 0 && index < m_items.GetSize() ? index : -1;
  Show();
}

CString CComboBoxPrinter::GetSelectedPrinter() const {
  int selected = GetCurSel();
  return selected >= 0 && selected < m_items.GetSize() ? m_items[selected] : CString();
}

BOOL CComboBoxPrinter::HasPrinterListChanged(BOOL withConnections) const {
  CStringArray installed;
  GetLocalPrinterNames(installed, withConnections);
  // Sets, so order and repeated names make no difference.
  std::set<std::string> now, shown;
  for (int i = 0; i < installed.GetSize(); ++i) now.insert(installed[i].str());
  for (int i = 0; i < m_items.GetSize(); ++i) shown.insert(m_items[i].str());
  return now != shown;
}

void CComboBoxPrinter::Show() const {
  if (!m_control) return;
  m_control->Clear();
  for (int i = 0; i < m_items.GetSize(); ++i) m_control->Append(wxString::FromUTF8(m_items[i].GetString()));
  // Clear dropped the control's selection, so it is set again; -1 is wxNOT_FOUND and selects
  // nothing. The items were appended in the order of m_items, so an index means the same in both.
  m_control->SetSelection(m_selected);
}
