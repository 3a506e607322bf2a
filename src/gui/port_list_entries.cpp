#include "gui/port_list_entries.h"

#include <algorithm>

namespace vantix {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string PortEntryFor(std::string_view friendly)
{
    const size_t open = friendly.find("(COM");
    const std::string_view name = open == std::string_view::npos ? std::string_view() : friendly.substr(0, open);
    return ComPortInFriendlyName(friendly) + " " + std::string(name);
}

bool PortEntryLess(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
    });
}

std::vector<std::string> BuildPortEntries(const std::vector<SPortRecord>& ports)
{
    std::vector<std::string> entries;
    entries.reserve(ports.size());
    for (const SPortRecord& port : ports) entries.push_back(PortEntryFor(port.description));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return PortEntryLess(a, b); });
    return entries;
}

int PortEntryToSelect(const std::vector<std::string>& entries, std::string_view strCom)
{
    if (entries.empty()) return -1;
    if (strCom.empty()) return 0;
    auto beginsWith = [&](const std::string& entry) {
        return entry.size() >= strCom.size() &&
               std::equal(strCom.begin(), strCom.end(), entry.begin(),
                          [](char x, char y) { return FoldCase(x) == FoldCase(y); });
    };
    const int count = static_cast<int>(entries.size());
    // A single entry is still tested, since 1 % 1 is 0.
    for (int step = 1; step <= count; ++step) {
        const int index = step % count;  // 1, 2, ..., count - 1, then 0
        if (beginsWith(entries[index])) return index;
    }
    return -1;
}

std::optional<std::string> PortNameOfEntry(std::string_view strCom)
{
    // The entry " " of a port without "(COM" in its name ends here.
    if (strCom.size() < 3) return std::nullopt;
    size_t end = 3;
    while (end < strCom.size() && strCom[end] >= '0' && strCom[end] <= '9') ++end;
    return std::string(strCom.substr(0, end));
}

}  // namespace vantix
