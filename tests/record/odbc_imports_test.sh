#!/bin/sh
# The Windows build calls ODBC only through entry points that Wine's odbc32
# implements: the W ones and those without text. Wine 8 only stubs the
# ...A ones (SQLDriverConnectA aborts the program).
#   odbc_imports_test.sh OBJDUMP PROGRAM.exe
set -eu
imports=$("$1" -p "$2" | awk '/DLL Name:/ { odbc = tolower($3) == "odbc32.dll"; next } odbc && NF == 3 { print $3 }')
echo "$imports" | grep -qx SQLDriverConnectW || { echo "odbc_imports_test: $2 imports no SQLDriverConnectW" >&2; exit 1; }
ansi=$(echo "$imports" | grep -E '^SQL[A-Za-z]*A$' || true)
[ -z "$ansi" ] || { echo "odbc_imports_test: $2 imports ANSI entry points: $ansi" >&2; exit 1; }
echo "odbc_imports_test: $(echo "$imports" | wc -l) ODBC imports, none of them ANSI"
