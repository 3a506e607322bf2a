/*
 * Finds the latency setting of one port's adapter in the registry and words the advice about it.
 * FindAdapterLatency walks two key levels under kFtdiEnumKey, the devices and then their
 * instances, and stops at the first matching port that also has a LatencyTimer.
 * AdapterLatencyAdvice hands that value to LatencyAdviceText. Nothing is kept between calls.
 */
#include "serial/adapter_latency.h"

#include <vector>

namespace vantix {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// "\\.\COM12" and "COM12" name the same port; the registry holds the latter.
std::string_view BareName(std::string_view portName)
{
    // substr clamps to the text's length, so a name shorter than the prefix, such as COM3,
    // compares unequal and stays whole.
    if (portName.substr(0, kDevicePrefix.size()) == kDevicePrefix) portName.remove_prefix(kDevicePrefix.size());
    return portName;
}

}  // namespace

std::optional<SAdapterLatency> FindAdapterLatency(IRegistryReader& registry, std::string_view portName)
{
    const std::string_view name = BareName(portName);
    // A name that was nothing but the prefix is empty here and would match an empty PortName.
    if (name.empty()) return std::nullopt;
    std::vector<std::string> devices;
    if (!registry.SubKeys(kFtdiEnumKey, devices)) return std::nullopt;
    for (const std::string& device : devices) {
        const std::string devicePath = std::string(kFtdiEnumKey) + "\\" + device;
        std::vector<std::string> instances;
        // A device key that cannot be listed is passed over, so that the others are still
        // searched.
        if (!registry.SubKeys(devicePath, instances)) continue;
        for (const std::string& instance : instances) {
            const std::string parameters = devicePath + "\\" + instance + "\\Device Parameters";
            std::string port;
            uint32_t latencyMs = 0;
            if (!registry.ReadText(parameters, "PortName", port) || !SameName(port, name)) continue;
            // A key left behind by an adapter that had this name before may lack the
            // setting; the one that has it is the driver's.
            if (registry.ReadNumber(parameters, "LatencyTimer", latencyMs)) return SAdapterLatency{parameters, latencyMs};
        }
    }
    return std::nullopt;
}

std::string LatencyAdviceText(std::string_view portName, uint32_t latencyMs)
{
    // A setting of 2 ms gives no text; 3 ms does.
    if (latencyMs <= kLatencyAdviceAboveMs) return {};
    const std::string port(BareName(portName));
    const std::string ms = std::to_string(latencyMs);
    return port + ": the USB serial adapter's latency timer is set to " + ms +
           " ms, so every answer of the device waits up to " + ms +
           " ms and the update runs slower than the line allows; set it to 1 ms in the Device Manager: the "
           "port's Properties, Port Settings, Advanced, Latency Timer (msec): 1";
}

std::string AdapterLatencyAdvice(IRegistryReader& registry, std::string_view portName)
{
    const std::optional<SAdapterLatency> found = FindAdapterLatency(registry, portName);
    // Empty stands for two cases: no setting was found, or it is low enough.
    return found ? LatencyAdviceText(portName, found->latencyMs) : std::string();
}

}  // namespace vantix
