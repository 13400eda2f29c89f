#include "productcommon/controls/MessageWindow.h"

#include <wx/app.h>

CMessageWindow::CMessageWindow(WINDOW_MESSAGE_HANDLER handler)
    : m_handle(RegisterMessageWindow(std::move(handler), [](std::function<void()> call) {
        // The application outlives every window, and its queue takes calls from any thread.
        if (wxTheApp) wxTheApp->CallAfter(std::move(call));
      })) {}

CMessageWindow::~CMessageWindow() { UnregisterMessageWindow(m_handle); }
