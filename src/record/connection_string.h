#pragma once
// ODBC connection strings as they are written: KEY=value pairs separated by
// ';', keys in any case, a value in braces ({...}, with a '}' in it doubled)
// where it holds a ';' or begins with '{'. A password is the value of PWD or
// Password.

#include <string>
#include <string_view>
#include <vector>

namespace vantix::record {

// The string as written with each password's value replaced by ***: the only
// form of a connection string that may be shown to anyone.
std::string MaskedConnectionString(std::string_view connectionString);

// What the driver gets when the password is given apart (a setting of its
// own): the string without any password of its own, and PWD={password}.
// Without a password, the string as it is.
std::string ConnectionStringWithPassword(std::string_view connectionString, std::string_view password);

// The passwords the string itself holds, unbraced.
std::vector<std::string> ConnectionStringPasswords(std::string_view connectionString);

// A value as a connection string holds it whatever its characters: {value},
// a '}' in it doubled.
std::string BracedValue(std::string_view value);

}  // namespace vantix::record
