// Ports on Linux and macOS, from sigrok's libserialport.

#include "serial/port_records.h"

#include <libserialport.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace vantix {

namespace {

struct SPortListFree {
    void operator()(sp_port** list) const { sp_free_port_list(list); }
};

std::string TextOr(const char* text) { return text ? text : ""; }

// Four digits with leading zeros, the form the record promises: 0x403 becomes "0403". The mask
// keeps a wider or negative value from printing more than four.
std::string Hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

std::string ListFailure(sp_return code)
{
    // Only SP_ERR_FAIL has a system message behind it. The text is copied before the message is
    // freed, since the library allocated it.
    if (code == SP_ERR_FAIL) {
        char* message = sp_last_error_message();
        std::string text = "cannot list serial ports: " + TextOr(message);
        sp_free_error_message(message);
        return text;
    }
    if (code == SP_ERR_MEM) return "cannot list serial ports: out of memory";
    if (code == SP_ERR_SUPP) return "cannot list serial ports: not supported on this system";
    return "cannot list serial ports (libserialport error " + std::to_string(static_cast<int>(code)) + ")";
}

}  // namespace

std::vector<SPortRecord> ListPorts()
{
    sp_port** raw = nullptr;
    const sp_return rc = sp_list_ports(&raw);
    if (rc != SP_OK) throw std::runtime_error(ListFailure(rc));
    // Ownership starts only after the return code is checked; from here the list is freed even if
    // building a record throws.
    const std::unique_ptr<sp_port*, SPortListFree> ports(raw);

    std::vector<SPortRecord> records;
    // The list ends in a null pointer, so a machine without ports gives an empty result rather
    // than an error.
    for (sp_port** p = ports.get(); *p; ++p) {
        SPortRecord record;
        // The library's strings belong to the port and go with the list, hence the copies; a null
        // becomes an empty text.
        record.name = TextOr(sp_get_port_name(*p));
        record.description = TextOr(sp_get_port_description(*p));
        record.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
        int vid = 0, pid = 0;
        // The identifiers are filled in together or not at all: when the query fails, both stay
        // empty instead of reading "0000".
        if (record.usb && sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
            record.vid = Hex4(vid);
            record.pid = Hex4(pid);
        }
        if (record.usb) record.serial = TextOr(sp_get_port_usb_serial(*p));
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace vantix
