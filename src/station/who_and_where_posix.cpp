#include "station/who_and_where.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vantix::station {

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "unknown";
    return name;
}

std::string LoggedInUser()
{
    // The account the station runs as: what a shift's records must name,
    // whatever $USER a shell passes on.
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name && *account->pw_name)
        return account->pw_name;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "unknown";
}

}  // namespace vantix::station
