/*
 * Lays out the label and host rows, each tied to its public member, and calls FinishLayout last,
 * once both fields have been added.
 */
#include "console/ui/ServerPropertiesDlg.h"

namespace {

constexpr int kMsgTitle = 313;
constexpr int kMsgLabel = 53;
constexpr int kMsgHost = 314;

}  // namespace

CServerPropertiesDlg::CServerPropertiesDlg(wxWindow* parent, WORD language)
    : CFieldsDlg(parent, IDD_SERVER_PROPERTIES, "Dialog", language, kMsgTitle) {
  AddField(IDC_SERVER_LABEL_TEXT, "Label", kMsgLabel, TRUE, IDC_SERVER_LABEL, m_label, TRUE);
  AddField(IDC_SERVER_HOST_TEXT, "Host", kMsgHost, TRUE, IDC_SERVER_HOST, m_host, TRUE);
  FinishLayout();
}
