/*
 * Looks the path up afresh on each call; a failed stat counts as absent.
 */
#include "station/port_presence.h"

#include <sys/stat.h>

namespace vantix::station {

bool PortPresent(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace vantix::station
