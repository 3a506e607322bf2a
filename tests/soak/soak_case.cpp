#include "soak/soak_case.h"

#include <algorithm>
#include <cstdio>

#include "protocol/frame.h"

namespace vantix::test {

namespace {

// splitmix64: the same numbers from a seed on every platform and library.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high].
    uint32_t Between(uint32_t low, uint32_t high) { return low + static_cast<uint32_t>(Next() % (high - low + 1)); }
    bool Chance(uint32_t percent) { return Between(1, 100) <= percent; }

private:
    uint64_t m_state;
};

std::string Hex2(uint32_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

// A byte that is no acknowledgement: its nibbles do not add up to 15.
uint32_t DamagedByte(CRandom& random)
{
    for (;;) {
        const uint32_t b = random.Between(0, 255);
        if (!IsAckByte(static_cast<uint8_t>(b))) return b;
    }
}

void MakeImage(CRandom& random, SSoakCase& c)
{
    static const char* const kKinds[] = {"mcu", "mcu-encrypted", "boot-loader", "cpld", "cpld-encrypted", "edid", "html"};
    c.kind = kKinds[random.Between(0, 6)];
    const size_t length = random.Between(1, 64) * 128 - (random.Chance(70) ? random.Between(0, 31) * 4 : 0);
    uint32_t first = 0;
    if (c.kind == "mcu" || c.kind == "mcu-encrypted") {
        c.plain = McuImage({.length = std::max<size_t>(length, 64), .endOffset = 0x10000, .fillerAfter = 0});
        first = 0xA0 | random.Between(1, 15);
    } else if (c.kind == "boot-loader") {
        const size_t size = std::max<size_t>(length, 64);
        c.plain = McuImage({.length = size, .endOffset = static_cast<uint32_t>(size), .fillerAfter = 0});
        first = 0xA0;
        c.admin = true;
    } else if (c.kind == "cpld" || c.kind == "cpld-encrypted") {
        c.plain = CpldImage(std::max<size_t>(length + random.Between(0, 3), 8));
        first = 0xC0 | random.Between(0, 15);
    } else if (c.kind == "edid") {
        c.plain = EdidBlock();
        first = 0xE0 | random.Between(0, 15);
    } else {
        c.plain = PseudoRandomBytes(length + random.Between(0, 127), static_cast<uint32_t>(random.Next()));
        first = 0xF0 | random.Between(0, 15);
    }
    c.file = c.kind.find("encrypted") != std::string::npos ? Encrypted(c.plain) : c.plain;
    c.port = Hex2(first);
    // Now and then the device sits behind one or two more hops.
    for (uint32_t hops = random.Chance(25) ? random.Between(1, 2) : 0; hops > 0; --hops) {
        uint32_t byte = random.Between(0, 255);
        if (byte == 0xA0) byte = 0xA1;  // named only in admin mode
        c.port.append(" ").append(Hex2(byte));  // piece by piece: GCC 12 warns falsely at -O3 on " " + string
    }
}

uint32_t LinkHops(const SSoakCase& c) { return static_cast<uint32_t>((c.port.size() + 1) / 3); }

uint32_t DataPackets(const SSoakCase& c) { return static_cast<uint32_t>((c.file.size() + kMaxDataPayload - 1) / kMaxDataPayload); }

// Frames of a run in which nothing is sent again.
uint32_t PlainFrames(const SSoakCase& c) { return LinkHops(c) + 1 + DataPackets(c) + 1; }

// A frame number in a stage picked first, so that the short stages (link,
// erase, stop) are hit as often as the data. Resends shift the numbers of
// later frames: a fault meant for one stage may land in the next.
uint32_t RandomFrame(CRandom& random, const SSoakCase& c)
{
    const uint32_t hops = LinkHops(c);
    const uint32_t packets = DataPackets(c);
    const uint32_t erase = hops + 1;
    const uint32_t stop = erase + packets + 1;
    const uint32_t stage = random.Between(1, 100);
    if (stage <= 30) return random.Between(1, hops + 1);  // a hop, or its resend
    if (stage <= 45) return erase;
    if (stage <= 55) return erase + 1;
    if (stage <= 70) return random.Between(erase + 1, erase + packets);
    if (stage <= 80) return erase + packets;
    if (stage <= 95) return stop;
    return random.Between(stop + 1, stop + 3);
}

SSimFault RandomFault(CRandom& random, const SSoakCase& c)
{
    using A = SSimFault::Action;
    SSimFault f;
    f.packet = RandomFrame(random, c);
    // Faults a real device or line makes. Codes 0 and 8 and valid bytes in
    // place of an answer are left out: a device that acknowledges what it did
    // not do cannot be told from one that did, by any host.
    const uint32_t pick = random.Between(1, 24);
    if (pick <= 2) {
        static const uint32_t kFailures[] = {1, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
        f.action = A::Code;
        f.value = kFailures[random.Between(0, 12)];
    } else if (pick <= 5) {
        f.action = A::Code;
        f.value = kAckCheckError;
    } else if (pick <= 7) {
        f.action = A::Byte;
        f.value = DamagedByte(random);
    } else if (pick <= 10) {
        f.action = A::Silent;
    } else if (pick <= 12) {
        f.action = A::Twice;
    } else if (pick <= 14) {
        f.action = A::Noise;
        f.value = random.Between(1, 6);
    } else if (pick <= 19) {
        f.action = A::Late;
        f.value = random.Between(0, kMaxLateMs);
    } else if (pick <= 21) {
        f.action = A::Delay;
        f.value = random.Between(0, kMaxLateMs);
    } else if (pick <= 23) {
        // Every answer from here on a little late, as behind a busy hub.
        f.action = random.Chance(50) ? A::Late : A::Delay;
        f.value = random.Between(1, 4);
        f.fromThenOn = true;
    } else {
        f.action = A::Vanish;
    }
    return f;
}

bool IsPrefix(const Bytes& part, const Bytes& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

uint64_t CaseSeed(uint64_t runSeed, uint32_t index)
{
    CRandom random(runSeed ^ (uint64_t(index) * 0xD1B54A32D192ED03ull));
    return random.Next();
}

SSoakCase MakeSoakCase(uint64_t seed)
{
    CRandom random(seed);
    SSoakCase c;
    c.seed = seed;
    MakeImage(random, c);
    static const uint32_t kFaultCounts[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 4};
    for (uint32_t n = kFaultCounts[random.Between(0, 9)]; n > 0; --n)
        c.faults.push_back(RandomFault(random, c));
    // The first fault that matches a frame wins: an every-frame fault goes last.
    std::stable_sort(c.faults.begin(), c.faults.end(),
                     [](const SSimFault& a, const SSimFault& b) { return !a.fromThenOn && b.fromThenOn; });
    if (random.Chance(15)) c.baudTiming = random.Chance(50) ? 115200 : 460800;
    // Drawn last, so that the other cases stay what their seeds made them.
    if (random.Chance(25)) {
        // Killed while the device is still busy with a frame: its answer comes
        // once the next run has begun.
        c.killAtFrame = random.Between(1, PlainFrames(c));
        c.killDelayMs = random.Between(0, 5);
        c.busyMs = random.Between(100, 800);
        // On the wire's own time the answers to the links sent meanwhile come
        // one after the other, the last of them after the next run's next
        // packet; a short image on a slow line, a long one on a faster.
        if (!c.baudTiming) c.baudTiming = DataPackets(c) <= 16 ? 19200 : 115200;
        // One line hands on answers in the order the device sent them; a late
        // answer that overtakes later ones (two paths at once) would pass a
        // killed run's answer off as the new run's own. A vanished device
        // leaves nothing to restart on.
        for (SSimFault& f : c.faults) {
            if (f.action == SSimFault::Action::Late) f.action = SSimFault::Action::Delay;
            if (f.action == SSimFault::Action::Vanish) f.action = SSimFault::Action::Silent;
        }
        if (random.Chance(50)) {
            // A device that makes no fault of its own: the restarted run must succeed.
            c.faults.clear();
        } else {
            // A damaged answer in the restarted run's data: taken one packet
            // off, its resend would skip a block and store another twice.
            SSimFault damaged;
            damaged.packet = c.killAtFrame + LinkHops(c) + 1 + random.Between(1, DataPackets(c));
            damaged.action = SSimFault::Action::Byte;
            damaged.value = DamagedByte(random);
            c.faults.insert(c.faults.begin(), damaged);
        }
    }
    return c;
}

std::vector<std::string> HostArgs(const SSoakCase& c, const std::string& port, const std::string& file)
{
    return {"--host", port, file, c.port, c.admin ? "1" : "0"};
}

std::string SSoakCase::FaultText() const
{
    std::string text;
    // The first fault that matches a frame wins: the busy frame goes first.
    if (killAtFrame) text = std::to_string(killAtFrame) + ":delay=" + std::to_string(busyMs);
    for (const SSimFault& f : faults) text.append(text.empty() ? "" : ",").append(FormatSimFault(f));
    return text.empty() ? "-" : text;
}

std::string SSoakCase::Describe() const
{
    char seedText[19];
    std::snprintf(seedText, sizeof seedText, "%016llX", static_cast<unsigned long long>(seed));
    std::string text = std::string("seed ") + seedText + ": " + kind + " of " + std::to_string(file.size()) +
                       " bytes, port '" + port + "', faults " + FaultText() +
                       (baudTiming ? ", wire timing at " + std::to_string(baudTiming) : "");
    if (killAtFrame) {
        text += ", a run killed " + std::to_string(killDelayMs) + " ms after frame " + std::to_string(killAtFrame) +
                " (answered " + std::to_string(busyMs) + " ms late) and restarted at once";
    }
    return text;
}

uint32_t RunBoundMs(const SSoakCase& c, double slowFactor)
{
    const SRunTiming& t = c.Timing();
    const uint32_t linkRead = 3 + t.linkReadConstantMs;
    const uint32_t read = 3 + t.readConstantMs;
    // The longest single try of any packet, and the wait for a resent
    // packet's answers after it.
    const uint32_t eraseTry = 30 * (static_cast<uint32_t>(c.file.size()) / 1024 + 1) * read;
    const uint32_t longestTry = std::max({linkRead, eraseTry, 100 * read});
    const uint32_t settle = read + t.lateAnswerGraceMs + 50;
    // Every frame and answer on the wire at the slowest timed rate, and some
    // room for the machine, then each fault's worst.
    const uint32_t frames = PlainFrames(c);
    double ms = 1000 + frames * (c.baudTiming ? 2.0 + 140.0 * 11 * 1000 / c.baudTiming : 2.0);
    for (const SSimFault& f : c.faults) {
        const double late = (f.action == SSimFault::Action::Late || f.action == SSimFault::Action::Delay) ? f.value : 0;
        ms += f.fromThenOn ? (frames + 2) * (late + 1) + longestTry + settle : longestTry + settle + late;
    }
    // After a killed run: the frame it left on the line, and links begun
    // afresh once its answers have come, each after the horizon of the last.
    if (c.killAtFrame) ms += c.busyMs + 4 * (2 * (linkRead + t.lateAnswerGraceMs) + settle) + kMaxLateMs;
    return static_cast<uint32_t>(ms * slowFactor);
}

std::vector<std::string> CheckRun(const SSoakCase& c, const SRunOutcome& outcome, const SSimReport& device,
                                  const std::string& log, uint32_t elapsedMs, uint32_t boundMs)
{
    std::vector<std::string> problems;
    const SSimSession& s = device.session;
    // Whatever a killed run left on the line, a device that makes no fault is updated.
    if (c.killAtFrame && c.faults.empty() && !outcome.succeeded)
        problems.push_back("failed after a killed run, on a device that made no fault");
    if (outcome.succeeded) {
        if (s.image != c.plain)
            problems.push_back("succeeded, but the device holds " + std::to_string(s.image.size()) + " bytes that are not the image's " +
                               std::to_string(c.plain.size()));
        if (!s.ended) problems.push_back("succeeded, but the device's session was never ended by a stop");
        if (!Contains(log, "Ack stop ok !\r\nSpend time : "))
            problems.push_back("succeeded without 'Ack stop ok' and the time spent in the log");
        if (!EndsWith(log, "### Succeed ! ###\r\n\r\n")) problems.push_back("succeeded, but the log does not end with Succeed");
        if (outcome.bytesSent != c.file.size()) problems.push_back("succeeded with " + std::to_string(outcome.bytesSent) + " bytes sent");
    } else {
        if (!IsPrefix(s.image, c.plain))
            problems.push_back("failed, and the device holds " + std::to_string(s.image.size()) + " bytes that are no prefix of the image");
        if (!EndsWith(log, "### Fail ! ###\r\n\r\n")) problems.push_back("failed, but the log does not end with Fail");
        if (!Contains(log, " err !\r\n") && !Contains(log, "write COM fail !\r\n"))
            problems.push_back("failed, and the log names no step that failed");
        if (outcome.refused) problems.push_back("refused a valid image");
    }
    // Once the log says every data packet was acknowledged, the device holds the image.
    if (Contains(log, "Ack data ok !\r\n") && s.image != c.plain)
        problems.push_back("the log says the data was acknowledged, but the device does not hold the image");
    // A killed run's answers on their way are unknown to the run after it,
    // whose first frames may overtake them.
    if (device.overtakingFrames != 0 && !c.killAtFrame)
        problems.push_back(std::to_string(device.overtakingFrames) + " frame(s) sent while an earlier answer was on its way");
    if (elapsedMs > boundMs)
        problems.push_back("took " + std::to_string(elapsedMs) + " ms, more than its bound of " + std::to_string(boundMs) + " ms");
    return problems;
}

}  // namespace vantix::test
