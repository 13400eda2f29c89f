// The ports and printers page of the server property sheet (dialog 141): the ports of "Trovanel
// Monitor" and the printers as the service reports them, acted on at once through the service protocol
// (every add, remove, duplicate and edit is a request of its own); only the ports bandwidth table,
// edited in the ports options, waits for the sheet's Apply. The requests are a CPortsPrintersActions.
// User-interface thread only.
#pragma once

#include "console/ui/PortsPrintersActions.h"
#include "console/ui/PropertyPage.h"

#include <memory>

class CListCtrlPorts;
class CListCtrlPrinters;
class wxCheckBox;

class CPPPortsPrinters : public CPropertyPage {
 public:
  static constexpr UINT kDialogId = 141;

  CPPPortsPrinters() : CPropertyPage(kDialogId) {}

  BOOL OnInitDialog() override;
  void OnRelocalize() override;
  void RefreshLists(LPCTSTR portName, LPCTSTR printerName) override { Refresh(TRUE, portName, printerName); }

  // The page's one reload: from the service or from the configuration it holds; a name (null: the
  // selected row's) is the row selected after.
  void Refresh(BOOL fromService, LPCTSTR portName, LPCTSTR printerName);
  void UpdateButtons(BOOL markModified);

  CListCtrlPorts& GetPortsList() { return *m_ports; }
  CListCtrlPrinters& GetPrintersList() { return *m_printers; }
  CPortsPrintersActions& GetActions() { return *m_actions; }

 private:
  void CreateControls();
  void BindActions();
  CStringArray SelectedNamesLastFirst(CListCells& cells) const;
  void OnAddPort();
  void OnEditPort();
  void OnRemovePorts();
  void OnDuplicatePort();
  void OnPortsOptions();
  void OnAddPrinter();
  void OnEditPrinter();
  void OnDuplicatePrinter();
  void OnRemovePrinters();
  void OnPrinterRights();
  void OnPrintTest();

  std::unique_ptr<CPortsPrintersActions> m_actions;
  CListCtrlPorts* m_ports = nullptr;
  CListCtrlPrinters* m_printers = nullptr;
  wxCheckBox* m_allPrinters = nullptr;
};
