// Connection strings as ODBC writes them: the masked form shown to anyone
// holds no password however it is written (key in any case, braces, "}}",
// blanks), and a password given apart replaces the string's own.

#include <gtest/gtest.h>

#include "record/connection_string.h"

namespace vantix::record {
namespace {

struct SMaskCase {
    const char* written;
    const char* masked;
};

const SMaskCase kMaskCases[] = {
    {"", ""},
    {"DSN=line3;", "DSN=line3;"},
    {"DSN=line3;UID=ann;PWD=s3cret;", "DSN=line3;UID=ann;PWD=***;"},
    {"DSN=line3;PWD=s3cret", "DSN=line3;PWD=***"},
    {"pwd=s3cret;Server=db", "pwd=***;Server=db"},
    {"Driver={PostgreSQL Unicode};Server=db;Password=s3cret;Port=5432;",
     "Driver={PostgreSQL Unicode};Server=db;Password=***;Port=5432;"},
    {"PASSWORD=a;pAsSwOrD=b;", "PASSWORD=***;pAsSwOrD=***;"},
    // A braced password holds ';' and '=' and a doubled '}'.
    {"UID=ann;PWD={se;c=r}}et};Server=db;", "UID=ann;PWD=***;Server=db;"},
    {"PWD={}}}}};DSN=x", "PWD=***;DSN=x"},
    // Whatever stands between the closing brace and the ';' goes too.
    {"PWD={abc}def;DSN=x", "PWD=***;DSN=x"},
    // A brace never closed: the rest is the password's.
    {"DSN=x;PWD={ab;c=d;UID=ann", "DSN=x;PWD=***"},
    {" PWD = s3cret ;DSN=x", " PWD =***;DSN=x"},
    {"PWD=;DSN=x", "PWD=***;DSN=x"},
    // Only the keys are passwords: a value or a braced text that reads PWD is not.
    {"UID=PWD;DSN=pwd", "UID=PWD;DSN=pwd"},
    {"Driver={x;PWD=y};Server=db", "Driver={x;PWD=y};Server=db"},
    {"PWD2=keep;OLDPWD=keep;", "PWD2=keep;OLDPWD=keep;"},
    // A pair without '=' is kept as it is, and ends at its ';'.
    {"junk;PWD=s3cret", "junk;PWD=***"},
};

TEST(ConnectionString, MaskedFormHasNoPassword)
{
    for (const SMaskCase& c : kMaskCases) EXPECT_EQ(MaskedConnectionString(c.written), c.masked) << c.written;
}

struct SPasswordCase {
    const char* written;
    std::vector<std::string> passwords;
};

const SPasswordCase kPasswordCases[] = {
    {"DSN=line3;", {}},
    {"PWD=s3cret;", {"s3cret"}},
    {"UID=ann;PWD={se;c=r}}et};", {"se;c=r}et"}},
    {"Password= {a}} b} ;pwd=c", {"a} b", "c"}},
};

TEST(ConnectionString, PasswordsAreReadAsTheDriverReadsThem)
{
    for (const SPasswordCase& c : kPasswordCases)
        EXPECT_EQ(ConnectionStringPasswords(c.written), c.passwords) << c.written;
}

struct SWithPasswordCase {
    const char* written;
    const char* password;
    const char* given;
};

const SWithPasswordCase kWithPasswordCases[] = {
    {"DSN=line3;", "s3cret", "DSN=line3;PWD={s3cret};"},
    {"DSN=line3", "s3cret", "DSN=line3;PWD={s3cret};"},
    {"", "s3cret", "PWD={s3cret};"},
    // The given password wins: the string's own is taken out (a driver takes the first of two).
    {"DSN=line3;PWD=old;UID=ann;", "new", "DSN=line3;UID=ann;PWD={new};"},
    {"Password={o;ld};DSN=line3;", "new", "DSN=line3;PWD={new};"},
    {"DSN=line3;", "a;b}c={d", "DSN=line3;PWD={a;b}}c={d};"},
    // Without a password given apart the string keeps its own.
    {"DSN=line3;PWD=own;", "", "DSN=line3;PWD=own;"},
};

TEST(ConnectionString, PasswordGivenApartReplacesTheStringsOwn)
{
    for (const SWithPasswordCase& c : kWithPasswordCases)
        EXPECT_EQ(ConnectionStringWithPassword(c.written, c.password), c.given) << c.written;
}

TEST(ConnectionString, BracedValueReadsBackAsItWas)
{
    for (const std::string value : {"", "plain", "a;b", "}", "}}{", "{x}", "=;{}"}) {
        const std::string written = "PWD=" + BracedValue(value) + ";DSN=x";
        ASSERT_EQ(ConnectionStringPasswords(written), std::vector<std::string>{value}) << written;
        EXPECT_EQ(MaskedConnectionString(written), "PWD=***;DSN=x") << written;
    }
}

}  // namespace
}  // namespace vantix::record
