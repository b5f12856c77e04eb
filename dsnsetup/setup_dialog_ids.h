// Control ids of the dialog DBIDIALOG (shared by its resource script and its procedure).
#pragma once

#define IDC_NAME_LABEL 101
#define IDC_NAME 102
#define IDC_PATH_LABEL 103
#define IDC_PATH 104
#define IDC_BROWSE 109
#define IDC_DESCRIPTION_LABEL 112
#define IDC_DESCRIPTION 113
