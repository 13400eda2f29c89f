/*
 * Asks CPortConfig for the types to offer, names them, sorts by name and selects the stored type
 * by its id.
 */
#include "console/ui/ComboBoxPortType.h"

#include "productcommon/common/PortConfig.h"
#include "productcommon/settings/Settings.h"

CComboModel CComboBoxPortType::Entries(int portType, BOOL thinInstalled, BOOL sInstalled, BOOL special,
                                       BOOL keepStored) {
  CArray<int> types;
  CPortConfig::GetPortTypes(types, special, thinInstalled, sInstalled);
  CComboModel model;
  for (INT_PTR i = 0; i < types.GetSize(); ++i) model.Add(CPortConfig::GetPortTypeName(types[i]), types[i]);
  // Added before the sort, so that a kept type takes its place among the others.
  if (keepStored && model.FindData(portType) == -1) model.Add(CPortConfig::GetPortTypeName(portType), portType);
  model.Sort();
  // Without keepStored a type not offered gives -1, hence no selection, and SelectedPortType
  // answers 999.
  model.Select(model.FindData(portType));
  return model;
}

void CComboBoxPortType::Fill(int portType, BOOL thinInstalled, BOOL sInstalled, BOOL keepStored) {
  Entries(portType, thinInstalled, sInstalled, RegGetHKLMTrovanelMonEnableSpecialPorts(), keepStored).ShowIn(*this);
}
