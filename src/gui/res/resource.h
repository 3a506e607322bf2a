// Resource ids of VANTIX.exe, shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX       100
#define IDS_ABOUTBOX       101
#define IDD_VANTIX_DIALOG  102
#define IDR_MAINFRAME      128

#define IDC_BTN_REFRESH    1000
#define IDC_EDIT_PATH      1002
#define IDC_BTN_BROWSE     1003
#define IDC_BTN_UPDATA     1004
#define IDC_CB_COM         1006
#define IDC_CB_BAUD        1007
#define IDC_PROGRESS       1008
#define IDC_EDIT_PORT      1009
#define IDC_STATIC_COM     1011
#define IDC_STATIC_BAUD    1012
#define IDC_STATIC_PORT    1013
#define IDC_EDIT_LOG       1014
#define IDC_STATIC_PATH    1016
#define IDC_STATIC_STATUS  1017

// The system menu's About item.
#define IDM_ABOUTBOX       0x0010
