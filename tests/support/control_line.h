#pragma once
// CControlLine: the test's end of the serial peer daemon's control port. It
// sends command lines and receives the answer lines, over the same kind of
// COM port that the code under test uses (control_line_win32.cpp), or natively
// over the daemon's Wine-style link to it (control_line_posix.cpp).

#include <cstdint>
#include <string>

namespace vantix::test {

class CControlLine {
public:
    // Opens a COM port of the daemon ("COM21"). Throws std::runtime_error.
    explicit CControlLine(const std::string& portName);
    ~CControlLine();
    CControlLine(const CControlLine&) = delete;
    CControlLine& operator=(const CControlLine&) = delete;

    // Sends the text and a line feed.
    void SendLine(const std::string& text);
    // The next line, without its line end. Throws on a time-out.
    std::string ReceiveLine(int timeoutMs);

private:
    void WriteAll(const std::string& bytes);
    // One byte, waiting a few tens of milliseconds at most; false when none came.
    bool ReadByte(char& c);

    intptr_t m_os;
};

// The name under which this program opens one of the daemon's COM ports:
// the COM name itself on Windows, the link in $WINEPREFIX/dosdevices natively.
std::string DaemonPortPath(const std::string& comName);

}  // namespace vantix::test
