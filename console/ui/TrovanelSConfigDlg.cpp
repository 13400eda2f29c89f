/*
 * Builds the dialog from three label and edit pairs, each tying an edit control to m_host, m_label
 * or m_subnet. FinishLayout comes last, once the fields it lays out have been added.
 */
#include "console/ui/TrovanelSConfigDlg.h"

namespace {

constexpr int kMsgTitle = 49;
constexpr int kMsgHost = 50;
constexpr int kMsgLabel = 51;
constexpr int kMsgSubnet = 54;

}  // namespace

CTrovanelSConfigDlg::CTrovanelSConfigDlg(wxWindow* parent, WORD language)
    : CFieldsDlg(parent, IDD_TROVANELS_CONFIG, "<<trovanels config>>", language, kMsgTitle) {
  AddField(IDC_TROVANELS_HOST_TEXT, "<<TrovanelS host>>", kMsgHost, FALSE, IDC_TROVANELS_HOST, m_host, TRUE);
  AddField(IDC_TROVANELS_LABEL_TEXT, "<<TrovanelS label>>", kMsgLabel, FALSE, IDC_TROVANELS_LABEL, m_label, TRUE);
  // The closing FALSE, against TRUE above, lets this field stay empty.
  AddField(IDC_TROVANELS_SUBNET_TEXT, "<<TrovanelS subnet>>", kMsgSubnet, FALSE, IDC_TROVANELS_SUBNET, m_subnet,
           FALSE);
  FinishLayout();
}
