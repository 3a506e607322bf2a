#pragma once
// The Windows ODBC headers (mingw-w64's), which take their types from <windows.h>.

#include <windows.h>

#include <sql.h>
#include <sqlext.h>
