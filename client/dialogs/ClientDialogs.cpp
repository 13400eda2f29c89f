/*
 * Connects the engine's callbacks to wxWidgets dialogs and starts the toolkit when a window is
 * first wanted. Install hands the static functions to the context and keeps its address for the
 * language and the log. StartToolkit is the gate in front of the windows: it returns at once when
 * an application object exists.
 */
#include "client/dialogs/ClientDialogs.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <mutex>

#include "client/dialogs/ChoosePrinterDlg.h"
#include "client/dialogs/DialogText.h"
#include "productcommon/controls/MyFileDialog.h"
#include "commonlibcpp/base/SystemUtils.h"

namespace {

CClientContext* s_context = nullptr;

}  // namespace

// The context is kept by address, so it must outlive later calls to these functions.
void CClientDialogs::Install(CClientContext& context) {
  s_context = &context;
  context.choosePrinter = ChoosePrinter;
  context.askText = AskText;
  context.chooseFile = ChooseFile;
  context.messageBox = MessageBox;
}

BOOL CClientDialogs::StartToolkit() {
  static std::mutex lock;
  // Without the lock, two threads wanting their first window could both find wxTheApp null and
  // each create an application.
  std::lock_guard<std::mutex> guard(lock);
  if (wxTheApp) return TRUE;
  if (GetEnvVar("DISPLAY").IsEmpty()) {
    if (s_context) s_context->Log(PRIORITY_DEBUG, "No X display: no window can be shown");
    return FALSE;
  }
  // Static, so that the argument strings stay valid after this function returns.
  static char name[] = "trovanel";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  // wxEntryStart takes the application object already set. No main loop is started here; each
  // modal dialog runs its own.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    if (s_context) s_context->Log(PRIORITY_ERROR, "The window toolkit could not start on display %s", GetEnvVar("DISPLAY").GetString());
    return FALSE;
  }
  return TRUE;
}

BOOL CClientDialogs::ChoosePrinter(CString& printerName) {
  CChoosePrinterDlg dialog;
  // Set before DoModal, because the window's constructor already formats the texts in this
  // language.
  if (s_context) dialog.SetLanguage(s_context->GetLanguage());
  if (dialog.DoModal() != wxID_OK) return FALSE;
  // The name is empty when OK is pressed with nothing selected, as with an empty list.
  printerName = dialog.GetChosenPrinter();
  return TRUE;
}

BOOL CClientDialogs::AskText(CString& text, LPCTSTR title, LPCTSTR label) {
  CDialogText dialog;
  dialog.m_title = title;
  dialog.m_label = label;
  // The dialog works on a copy: each change of the edit is written to its m_text, so after Cancel
  // the caller's text is still the old one.
  dialog.m_text = text;
  if (dialog.DoModal() != wxID_OK) return FALSE;
  text = dialog.m_text;
  return TRUE;
}

BOOL CClientDialogs::ChooseFile(CString& path, LPCTSTR title, LPCTSTR folder, LPCTSTR filter) {
  if (!StartToolkit()) return FALSE;
  CMyFileDialog dialog(nullptr, FALSE, filter, "*.pdf", path, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       CMyFileDialog::kNarrowBuffers);
  dialog.m_title = title;
  dialog.m_initialFolder = folder;
  if (!dialog.DoModal()) return FALSE;
  path = dialog.GetFileBuffer();
  return TRUE;
}

void CClientDialogs::MessageBox(LPCTSTR text) {
  if (!StartToolkit()) {
    // Passed as an argument to "%s", so a percent sign in the text is not read as a format.
    if (s_context) s_context->Log(PRIORITY_ERROR, "%s", text);
    return;
  }
  wxMessageBox(Text(text), "Trovanel", wxOK | wxICON_ERROR);
}
