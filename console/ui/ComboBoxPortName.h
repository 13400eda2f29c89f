// The port box of the printer dialogs: one entry a port of the service's records, sorted by text as
// the sorted box shows them. The entry's item data is the index of its record, so the chosen port is
// known by its name and type whatever its text holds (a name may hold a blank).
#pragma once

#include "console/ui/ComboModel.h"
#include "productcommon/common/PortConfig.h"

#include <wx/choice.h>

class CComboBoxPortName : public wxChoice {
 public:
  using wxChoice::wxChoice;

  // "name[ remote printer][ (hosts[/description])] {type}[ - Archived]"; the type is the record's type
  // name when it has one.
  static CString EntryText(const TPort& port);
  // The current port (exact name) selected; *direct tells whether it is a direct port (types 9, 10).
  static CComboModel Entries(const CPortArray& ports, const CString& current, BOOL* direct);
  // The selected entry's record; nullptr when none is selected.
  static const TPort* SelectedPort(const CComboModel& model, const CPortArray& ports);

  // TRUE when the current port is a direct port.
  BOOL Fill(const CPortArray& ports, const CString& current);
  // "" when nothing is selected.
  CString GetSelectedPortName() const;
  // The selected port's type in the service's records; PORT_TYPE_NONE when nothing is selected.
  int GetSelectedPortType() const;

 private:
  const TPort* Selected() const;

  CPortArray m_ports;
};
