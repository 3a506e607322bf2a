#pragma once
// unixODBC's headers.

#include <sql.h>
#include <sqlext.h>
