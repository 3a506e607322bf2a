#pragma once
// The About box: template 100, nothing of its own beyond the template.

#include "gui/res/resource.h"
#include "win32/dialog.h"

namespace vantix {

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

}  // namespace vantix
