#pragma once
// The machine's serial ports as records: what `vantix ports` shows, what the
// watch looks for and what a station sees come and go. One definition of
// ListPorts per platform: port_records_posix.cpp (sigrok's libserialport)
// and port_records_win32.cpp (ListSerialPorts, as the dialog's COM list).

#include <string>
#include <string_view>
#include <vector>

#include "serial/ser_info.h"

namespace vantix {

struct SPortRecord {
    std::string name;         // what OpenPort takes: "/dev/ttyUSB0", "COM5"
    std::string description;
    bool usb = false;
    // A USB port's identifiers, four lower-case hexadecimal digits each; empty where not known.
    std::string vid, pid;
    std::string serial;       // the USB serial number; empty where there is none
};

// Throws std::runtime_error with the text for the operator when the ports
// cannot be listed.
std::vector<SPortRecord> ListPorts();

// A USB device's vendor, product and serial number as a Windows device
// interface path carries them ("\\?\usb#vid_0403&pid_6001#A50285BI#{...}");
// empty where the path does not say (the serial of a composite device's
// interface is an instance number, not a serial).
struct SUsbIds {
    std::string vid, pid, serial;
};
SUsbIds UsbIdsInDevicePath(std::string_view path);
// Four hexadecimal digits, as a USB vendor or product identifier is written.
bool IsUsbId(std::string_view text);

// The records of the Windows enumeration: the friendly name describes the
// port, and the port is taken from it where the enumeration left it empty,
// as the dialog's COM list does.
std::vector<SPortRecord> PortRecordsOf(const std::vector<SSerInfo>& ports);

}  // namespace vantix
