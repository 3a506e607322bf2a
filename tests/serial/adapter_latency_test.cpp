// Finding a USB serial adapter's latency setting in a scripted registry, and
// the advice the operator gets.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "serial/adapter_latency.h"

namespace vantix {
namespace {

// A registry below HKEY_LOCAL_MACHINE: keys by full path, values text or number.
class CFakeRegistry : public IRegistryReader {
public:
    using Value = std::variant<std::string, uint32_t>;

    // Creates the key and its missing ancestors before storing the value, so a path given here can
    // also be reached by walking down through SubKeys. Setting the same name again replaces the
    // value, even with one of the other kind.
    void Set(const std::string& keyPath, const std::string& name, Value value)
    {
        // Must come before the indexing below: operator[] would create the key by itself, AddKey
        // would then take it as known, and no parent would ever list it.
        AddKey(keyPath);
        m_keys[keyPath].values[name] = std::move(value);
    }
    // The port key of one adapter, as FTDI's driver writes it.
    void AddPort(const std::string& device, const std::string& instance, const std::string& portName,
                 std::optional<uint32_t> latencyMs)
    {
        const std::string parameters = std::string(kFtdiEnumKey) + "\\" + device + "\\" + instance + "\\Device Parameters";
        Set(parameters, "PortName", portName);
        // Without a latency the value is absent, not zero, so ReadNumber fails for it.
        if (latencyMs) Set(parameters, "LatencyTimer", *latencyMs);
    }

    // Gives the direct children only, by name and not by path. A key without children succeeds
    // with an empty list; an unknown key returns false and leaves names as it was.
    bool SubKeys(const std::string& keyPath, std::vector<std::string>& names) override
    {
        const auto key = m_keys.find(keyPath);
        if (key == m_keys.end()) return false;
        names = key->second.subKeys;
        return true;
    }
    bool ReadText(const std::string& keyPath, const std::string& valueName, std::string& text) override
    {
        const Value* value = Find(keyPath, valueName);
        // A value of the other kind counts as missing. The check also keeps std::get from
        // throwing, and text stays unchanged on failure.
        if (!value || !std::holds_alternative<std::string>(*value)) return false;
        text = std::get<std::string>(*value);
        return true;
    }
    bool ReadNumber(const std::string& keyPath, const std::string& valueName, uint32_t& number) override
    {
        const Value* value = Find(keyPath, valueName);
        if (!value || !std::holds_alternative<uint32_t>(*value)) return false;
        number = std::get<uint32_t>(*value);
        return true;
    }

private:
    struct SKey {
        std::vector<std::string> subKeys;  // in the order added
        std::map<std::string, Value> values;
    };

    // Adds a key and, by recursion, each missing ancestor. For a new path A\B\C it enters A\B\C,
    // A\B and A, then lists B under A and C under A\B. A path without a backslash is a root and is
    // listed nowhere.
    void AddKey(const std::string& path)
    {
        // A known key is already listed under its parent, so returning here keeps subKeys free of
        // duplicates when several values or ports share a path.
        if (m_keys.count(path)) return;
        m_keys[path];
        const size_t cut = path.rfind('\\');
        if (cut == std::string::npos) return;
        const std::string parent = path.substr(0, cut);
        // The parent has to go through AddKey before it is indexed, or it would exist without
        // being listed in its own parent.
        AddKey(parent);
        m_keys[parent].subKeys.push_back(path.substr(cut + 1));
    }
    // Returns null for an unknown key as well as for an unknown value. The pointer refers into
    // m_keys and is used at once by the readers.
    const Value* Find(const std::string& keyPath, const std::string& valueName) const
    {
        const auto key = m_keys.find(keyPath);
        if (key == m_keys.end()) return nullptr;
        const auto value = key->second.values.find(valueName);
        return value == key->second.values.end() ? nullptr : &value->second;
    }

    // Keys and value names match exactly here, including case, whereas the Windows registry
    // ignores case.
    std::map<std::string, SKey> m_keys;
};

const std::string kParameters = std::string(kFtdiEnumKey) + "\\VID_0403+PID_6015+DK0AB12CA\\0000\\Device Parameters";

TEST(AdapterLatency, FindsTheSettingOfTheAdapterThatHasThePort)
{
    CFakeRegistry registry;
    registry.AddPort("VID_0403+PID_6001+A50285BIA", "0000", "COM4", 4);
    registry.AddPort("VID_0403+PID_6010+FT2232A", "0000", "COM7", 8);
    registry.AddPort("VID_0403+PID_6010+FT2232A", "0001", "COM8", 32);
    registry.AddPort("VID_0403+PID_6015+DK0AB12CA", "0000", "COM12", 16);
    const struct {
        const char* port;
        std::optional<uint32_t> latencyMs;
    } cases[] = {
        {"COM4", 4},
        {"COM8", 32},  // the second port of a two-port adapter
        {"COM12", 16},
        {"com12", 16},
        {"\\\\.\\COM12", 16},  // as the operator may name it
        {"COM1", std::nullopt},
        {"COM", std::nullopt},
        {"COM123", std::nullopt},
        {"", std::nullopt},
        {"\\\\.\\", std::nullopt},
    };
    // COM and COM123 are near misses of COM12: they show that the whole port name must match, not
    // just a beginning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::optional<SAdapterLatency> found = FindAdapterLatency(registry, c.port);
        // Has to be an ASSERT: it ends the test on a mismatch, so the latencies below are
        // dereferenced only when both exist.
        ASSERT_EQ(found.has_value(), c.latencyMs.has_value());
        if (found) {
            EXPECT_EQ(found->latencyMs, *c.latencyMs);
        }
    }
    EXPECT_EQ(FindAdapterLatency(registry, "COM12")->keyPath, kParameters);
}

TEST(AdapterLatency, KeysWithoutAUsableSettingAreSkipped)
{
    CFakeRegistry registry;
    // An adapter that once had the name and no setting; one whose setting is
    // text, not a number; then the adapter the driver reads.
    registry.AddPort("VID_0403+PID_6001+OLD1A", "0000", "COM5", std::nullopt);
    registry.AddPort("VID_0403+PID_6001+ODD2A", "0000", "COM5", std::nullopt);
    // Adds to the key AddPort has just made, so this COM5 entry has a LatencyTimer that ReadNumber
    // refuses.
    registry.Set(std::string(kFtdiEnumKey) + "\\VID_0403+PID_6001+ODD2A\\0000\\Device Parameters", "LatencyTimer",
                 std::string("16"));
    // A device key without instances, an instance without Device Parameters.
    registry.Set(std::string(kFtdiEnumKey) + "\\VID_0403+PID_6001+EMPTY", "Class", std::string("Ports"));
    registry.Set(std::string(kFtdiEnumKey) + "\\VID_0403+PID_6001+BARE\\0000", "Service", std::string("FTSER2K"));
    // Added last, and SubKeys keeps that order, so a search that gave up at the first key naming
    // COM5 would miss the 10.
    registry.AddPort("VID_0403+PID_6001+NEW3A", "0000", "COM5", 10);
    const std::optional<SAdapterLatency> found = FindAdapterLatency(registry, "COM5");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->latencyMs, 10u);
    EXPECT_NE(found->keyPath.find("NEW3A"), std::string::npos);

    // The same text setting with no usable adapter after it: the search must end empty instead of
    // converting the text to 16.
    CFakeRegistry textOnly;
    textOnly.AddPort("VID_0403+PID_6001+ODD2A", "0000", "COM5", std::nullopt);
    textOnly.Set(std::string(kFtdiEnumKey) + "\\VID_0403+PID_6001+ODD2A\\0000\\Device Parameters", "LatencyTimer",
                 std::string("16"));
    EXPECT_FALSE(FindAdapterLatency(textOnly, "COM5"));
}

TEST(AdapterLatency, NoFtdiAdaptersNoSetting)
{
    CFakeRegistry registry;
    EXPECT_FALSE(FindAdapterLatency(registry, "COM3"));
    EXPECT_EQ(AdapterLatencyAdvice(registry, "COM3"), "");
    registry.Set("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_10C4&PID_EA60\\0001\\Device Parameters", "PortName",
                 std::string("COM3"));
    EXPECT_FALSE(FindAdapterLatency(registry, "COM3")) << "only FTDI's driver keeps this setting";
}

TEST(AdapterLatency, AdviceAboveTwoMilliseconds)
{
    for (uint32_t ms : {0u, 1u, 2u}) EXPECT_EQ(LatencyAdviceText("COM3", ms), "") << ms;
    // The advice names the port without its device prefix.
    EXPECT_EQ(LatencyAdviceText("\\\\.\\COM12", 16),
              "COM12: the USB serial adapter's latency timer is set to 16 ms, so every answer of the device waits "
              "up to 16 ms and the update runs slower than the line allows; set it to 1 ms in the Device Manager: "
              "the port's Properties, Port Settings, Advanced, Latency Timer (msec): 1");
    // The smallest value above the limit. The rfind from position 0 below tests that the text
    // starts with the port name.
    const std::string three = LatencyAdviceText("COM3", 3);
    EXPECT_EQ(three.rfind("COM3: ", 0), 0u);
    EXPECT_NE(three.find("set to 3 ms"), std::string::npos);

    CFakeRegistry registry;
    registry.AddPort("VID_0403+PID_6015+DK0AB12CA", "0000", "COM12", 16);
    registry.AddPort("VID_0403+PID_6001+A50285BIA", "0000", "COM4", 1);
    // From here the advice goes through the registry: COM12 is found with 16 ms, COM4 is found but
    // fast enough, COM5 is not found. The last two both give an empty text.
    EXPECT_EQ(AdapterLatencyAdvice(registry, "COM12"), LatencyAdviceText("COM12", 16));
    EXPECT_EQ(AdapterLatencyAdvice(registry, "COM4"), "");
    EXPECT_EQ(AdapterLatencyAdvice(registry, "COM5"), "");
}

}  // namespace
}  // namespace vantix
