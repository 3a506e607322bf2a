// CRegKey on the real registry (under Wine: the test prefix's), on a key of
// this program's own below HKEY_CURRENT_USER.

#include "win32/reg_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "win32/utf16_win32.h"

namespace vantix {
namespace {

// Checks CRegKey against values written with plain Win32 calls, so a fault in the class cannot
// hide itself on both sides. SetUp creates a key whose name ends in the process id, which keeps
// test programs running at the same time apart. Each test fills that key through m_key, then opens
// it a second time through CRegKey by its UTF-8 path and compares what comes back. TearDown
// removes the key with all below it.
class RegKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = L"Software\\VantixRegKeyTest" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                                    nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // m_key is still null when creating the key failed in SetUp, as TearDown runs even then.
        // The tree delete also takes the subkeys a test has made.
        if (m_key) ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }

    std::string Path() const { return WideToUtf8(m_path); }
    void Set(const wchar_t* name, DWORD type, const void* data, size_t bytes) const
    {
        // A failed ASSERT leaves only this helper, so the calling test runs on and its later reads
        // fail too.
        ASSERT_EQ(::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes)),
                  ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) const
    {
        // The size is in bytes and counts the ending zero: "COM1" is stored as 5 * 2 = 10 bytes.
        Set(name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    std::wstring m_path;
    HKEY m_key = nullptr;
};

TEST_F(RegKeyTest, OpensAnExistingKeyOnly)
{
    CRegKey key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Path() + "\\NoSuchKey"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Path()), ERROR_SUCCESS);
    EXPECT_TRUE(key.IsOpen());

    // The move must leave the source without the handle, or two objects would own the same one.
    CRegKey moved(std::move(key));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
}

TEST_F(RegKeyTest, StringsAreTextValuesOnly)
{
    SetText(L"Text", L"串口 COM5");
    SetText(L"Expandable", L"%TEMP%", REG_EXPAND_SZ);
    const DWORD number = 16;
    Set(L"Number", REG_DWORD, &number, sizeof number);
    // Three characters without an ending zero, stored as exactly 6 bytes.
    const wchar_t unended[] = {L'A', L'B', L'C'};
    Set(L"Unended", REG_SZ, unended, sizeof unended);
    SetText(L"Long", std::wstring(300, L'x'));

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Path()), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadString("Text").value_or("(none)"), "串口 COM5");
    EXPECT_EQ(key.ReadString("Unended").value_or("(none)"), "ABC") << "a text need not end in a zero";
    EXPECT_EQ(key.ReadString("Long").value_or("(none)"), std::string(300, 'x'));
    // The limit is in bytes: 510 here, while the stored text takes 301 * 2 = 602.
    EXPECT_FALSE(key.ReadString("Long", 255 * sizeof(wchar_t))) << "longer than the limit";
    EXPECT_FALSE(key.ReadString("Expandable"));
    EXPECT_FALSE(key.ReadString("Number"));
    EXPECT_FALSE(key.ReadString("NoSuchValue"));

    // QueryValue takes types that ReadString refuses, and Text() gives %TEMP% back unexpanded.
    SRegValue value;
    ASSERT_EQ(key.QueryValue("Expandable", value), ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(value.Text(), "%TEMP%");
    EXPECT_EQ(key.QueryValue("Long", value, 255 * sizeof(wchar_t)), ERROR_MORE_DATA);
    EXPECT_EQ(key.QueryValue("NoSuchValue", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKeyTest, DwordsAreNumberValuesOnly)
{
    const DWORD number = 0x12345678;
    Set(L"Number", REG_DWORD, &number, sizeof number);
    // 5 would fit in a DWORD, so the refusal below rests on the type and not on the number's size.
    const ULONGLONG wide = 5;
    Set(L"Wide", REG_QWORD, &wide, sizeof wide);
    SetText(L"Text", L"16");

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Path()), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadDword("Number").value_or(0), 0x12345678u);
    EXPECT_FALSE(key.ReadDword("Wide"));
    EXPECT_FALSE(key.ReadDword("Text"));
    EXPECT_FALSE(key.ReadDword("NoSuchValue"));
}

TEST_F(RegKeyTest, ValuesAndSubkeysAreEnumeratedUntilTheEnd)
{
    // Backslashes are allowed in value names, unlike in key names, so this is one value and no
    // path of subkeys.
    SetText(L"\\Device\\Serial0", L"COM1");
    const DWORD number = 7;
    Set(L"Number", REG_DWORD, &number, sizeof number);
    for (const wchar_t* name : {L"First", L"Second"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(m_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
        ::RegCloseKey(sub);
    }

    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Path()), ERROR_SUCCESS);
    // Collected by name, because the order in which values are enumerated is not fixed.
    std::map<std::string, SRegValue> values;
    std::string name;
    SRegValue value;
    DWORD index = 0;
    LONG rc = ERROR_SUCCESS;
    // Indexes 0 and 1 give the two values, and index 2 ends the loop with ERROR_NO_MORE_ITEMS.
    while ((rc = key.EnumValue(index, name, value)) == ERROR_SUCCESS) {
        values[name] = value;
        ++index;
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    // Must hold before the lookups, since operator[] would add an empty entry for a missing name.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values["\\Device\\Serial0"].type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(values["\\Device\\Serial0"].Text(), "COM1");
    EXPECT_EQ(values["Number"].type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(values["Number"].data.size(), sizeof(DWORD));

    std::vector<std::string> subKeys;
    for (index = 0; (rc = key.EnumSubKey(index, name)) == ERROR_SUCCESS; ++index) subKeys.push_back(name);
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(subKeys, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(key.EnumSubKey(0, name, 4), ERROR_MORE_DATA) << "\"First\" does not fit in 4 characters";
}

}  // namespace
}  // namespace vantix
