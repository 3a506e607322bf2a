#pragma once
// Windows tests only: a port in the system's standard list of serial ports
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) for as long as the object lives.

#include <string>

namespace vantix::test {

class CSerialCommEntry {
public:
    // Adds the value `deviceName` = `portName`; throws if that fails.
    CSerialCommEntry(const std::string& deviceName, const std::string& portName);
    ~CSerialCommEntry();
    CSerialCommEntry(const CSerialCommEntry&) = delete;
    CSerialCommEntry& operator=(const CSerialCommEntry&) = delete;

private:
    std::string m_deviceName;
};

}  // namespace vantix::test
