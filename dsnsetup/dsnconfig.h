// The exported entry points of dsnconfig.dll, the setup library of the Vantrel ODBC driver.
// The ODBC installer (SQLConfigDataSource) loads it from the driver's "Setup" value and calls
// ConfigDSN to add, configure or remove a data source:
//
//   ConfigDSN(nullptr, ODBC_ADD_DSN, "Vantrel Driver",
//             "DSN=Sales\0DBQ=C:\\data\\sales.vt1\0DSCR=Monthly figures\0");
#pragma once

#include <windows.h>

extern "C" {
// request: 1 add, 2 configure, 3 remove (4 to 6, the system data-source requests, alike).
BOOL WINAPI ConfigDSN(HWND parent, WORD request, LPCSTR driver, LPCSTR attributes);
// The dialog procedure of DBIDIALOG.
INT_PTR CALLBACK DBIDIALOGLOOP(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
