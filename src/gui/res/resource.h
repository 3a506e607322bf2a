// Resource ids of VANTIX.exe, shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX       100
#define IDS_ABOUTBOX       101
#define IDD_VANTIX_DIALOG  102
#define IDD_STATION_DIALOG 103
#define IDS_STATION        104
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

// The station window.
#define IDC_ST_FILE        1100
#define IDC_ST_IMAGE       1101
#define IDC_ST_SETUP       1102
#define IDC_ST_STATE       1103
#define IDC_ST_BOARDS      1104
#define IDC_ST_PASSED      1105
#define IDC_ST_FAILED      1106
#define IDC_ST_YIELD       1107
#define IDC_ST_START       1108
#define IDC_ST_STOP        1109
#define IDC_ST_NOTICES     1110
#define IDC_ST_SERIAL_LABEL 1111
#define IDC_ST_SERIAL      1112
#define IDC_ST_NEXT        1113

// The station window's tiles are made at run time, one per port: control k
// of tile t has the id IDC_TILE_FIRST + t * IDC_TILE_STRIDE + k.
#define IDC_TILE_FIRST     2000
#define IDC_TILE_STRIDE    16
#define IDC_TILE_PORT      0
#define IDC_TILE_BOARD     1
#define IDC_TILE_SERIAL    2
#define IDC_TILE_STEP      3
#define IDC_TILE_PROGRESS  4
#define IDC_TILE_RESULT    5
#define IDC_TILE_REASON    6
#define IDC_TILE_NOTE      7
#define IDC_TILE_CONTROLS  8

// The system menu's About and Station items.
#define IDM_ABOUTBOX       0x0010
#define IDM_STATION        0x0020
