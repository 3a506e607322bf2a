#include "sim/sim_device.h"

#include <fstream>

#include "sim/sim_line.h"

namespace vantix {

namespace {

using Clock = CSimLine::Clock;

// How long an answer may wait for room on a line whose host does not read.
constexpr int kAnswerWriteMs = 1000;
// Endless noise: one damaged byte about this often.
constexpr auto kNoiseInterval = std::chrono::milliseconds(1);
// With nothing due, the thread still looks up now and then.
constexpr auto kIdleWait = std::chrono::milliseconds(200);

uint64_t UsOf(Clock::time_point t)
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
}

Clock::time_point FromUs(uint64_t us) { return Clock::time_point(std::chrono::microseconds(us)); }

}  // namespace

CSimDevice::CSimDevice(SSimOptions options) : m_options(std::move(options)), m_engine(BoardOptions(0)) {}

SSimOptions CSimDevice::BoardOptions(size_t index) const
{
    SSimOptions options = m_options;
    if (!m_options.boards.empty())
        options.faults = index < m_options.boards.size() ? m_options.boards[index] : std::vector<SSimFault>{};
    return options;
}

void CSimDevice::BoardLeaves(Clock::time_point now)
{
    const SSimReport report = m_engine.Report();
    m_boardsDone.push_back(report.session);
    m_stopsBefore += report.stopsReceived;
    ++m_board;
    m_boardFinished = false;
    m_noise = false;
    const bool another = m_board < m_options.boards.size();
    m_boardHeld = another && m_options.holdNextBoard;
    m_nextBoardAt = another && !m_boardHeld ? now + std::chrono::milliseconds(m_options.boardSwapMs)
                                            : Clock::time_point::max();
    m_changed.notify_all();
}

bool CSimDevice::FinishedBoardLeaves(Clock::time_point now)
{
    if (!m_boardFinished || m_engine.LateAnswersPending()) return false;
    BoardLeaves(now);
    // The stops it answered stay counted.
    m_stopsAnswered = m_stopsBefore;
    return true;
}

bool CSimDevice::BoardPresent(Clock::time_point now)
{
    if (!m_nextBoardAt) return true;
    if (now < *m_nextBoardAt) return false;
    m_engine = CSimEngine(BoardOptions(m_board));
    m_nextBoardAt.reset();
    return true;
}

size_t CSimDevice::BoardsDone() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_boardsDone.size();
}

bool CSimDevice::LetNextBoardIn()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_boardHeld) return false;
    m_boardHeld = false;
    // The serving thread sees it at its next look or the host's next frame.
    m_nextBoardAt = Clock::now();
    return true;
}

CSimDevice::~CSimDevice() { Stop(); }

bool CSimDevice::StartOnPty(std::string* error)
{
    if (m_line) {
        if (error) *error = "the simulated device is already started";
        return false;
    }
    return Start(CSimLine::OpenPty(error));
}

bool CSimDevice::StartOnDevice(const std::string& path, std::string* error)
{
    if (m_line) {
        if (error) *error = "the simulated device is already started";
        return false;
    }
    return Start(CSimLine::OpenDevice(path, error));
}

bool CSimDevice::Start(std::unique_ptr<CSimLine> line)
{
    if (!line) return false;
    m_line = std::move(line);
    m_path = m_line->Path();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_serving = true;
    }
    m_thread = std::thread([this] { Serve(); });
    return true;
}

std::string CSimDevice::DevicePath() const { return m_path; }

void CSimDevice::Stop()
{
    if (!m_line) return;
    m_stopping = true;
    m_line->Wake();
    if (m_thread.joinable()) {
        m_thread.join();
        SaveTranscript();
    }
}

SSimReport CSimDevice::Report() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    SSimReport report = m_engine.Report();
    report.boardsDone = m_boardsDone;
    return report;
}

bool CSimDevice::WaitForStop(int timeoutMs, uint32_t count)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_stopsAnswered >= count || !m_serving; });
    return m_stopsAnswered >= count;
}

bool CSimDevice::WaitUntilAnswersRead(int timeoutMs)
{
    return m_line && m_line->WaitUntilRead(Clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool CSimDevice::Serving() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_serving;
}

std::string CSimDevice::FileError() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fileError;
}

void CSimDevice::Serve()
{
    uint8_t buffer[4096];
    Clock::time_point nextNoise{};
    for (bool going = true; going && !m_stopping;) {
        Clock::time_point deadline = Clock::now() + kIdleWait;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (const uint64_t gapEnd = m_engine.DeadlineUs()) deadline = std::min(deadline, FromUs(gapEnd));
            if (m_nextBoardAt) deadline = std::min(deadline, *m_nextBoardAt);
        }
        if (m_noise) deadline = std::min(deadline, nextNoise);

        SimActions actions;
        const CSimLine::Wait woke = m_line->WaitReadable(deadline);
        // Answer delays count from the frame's arrival, as on a wire, not
        // from the end of this loop's own work; the engine is told the same
        // moment, so that an answer held for a latency timer's tick leaves
        // on the tick.
        const Clock::time_point arrived = Clock::now();
        switch (woke) {
        case CSimLine::Wait::Woken: going = false; break;
        case CSimLine::Wait::Gone: going = false; break;
        case CSimLine::Wait::Timeout: {
            std::lock_guard<std::mutex> hold(m_lock);
            if (BoardPresent(arrived)) actions = m_engine.Tick(UsOf(arrived));
            break;
        }
        case CSimLine::Wait::Readable: {
            const long n = m_line->Read(buffer, sizeof buffer);
            if (n < 0) {
                going = false;
                break;
            }
            std::lock_guard<std::mutex> hold(m_lock);
            // Between boards nobody listens: what the host sends is lost.
            if (!BoardPresent(arrived)) break;
            const uint32_t abandonedBefore = m_engine.Report().abandonedRuns;
            actions = m_engine.Feed(buffer, static_cast<size_t>(n), UsOf(arrived));
            // The host links again after this board's run had gone past its
            // link and not finished: it gave up on the board, and the
            // operator pulls it.
            if (!m_options.boards.empty() && m_engine.Report().abandonedRuns > abandonedBefore) {
                actions.clear();
                BoardLeaves(arrived);
            }
            break;
        }
        }
        if (going && !Perform(actions, arrived)) going = false;
        if (going && m_noise && Clock::now() >= nextNoise) {
            // A host that does not read fills the line; the byte is then lost, as on a wire.
            m_line->Write(&kSimNoiseByte, 1, 0);
            nextNoise = Clock::now() + kNoiseInterval;
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_serving = false;
    m_changed.notify_all();
}

bool CSimDevice::Perform(const SimActions& actions, Clock::time_point since)
{
    for (const SSimAction& a : actions) {
        switch (a.kind) {
        case SSimAction::Kind::Write:
            if (!m_line->Write(a.bytes.data(), a.bytes.size(), kAnswerWriteMs) && m_line->IsClosed()) return false;
            break;
        case SSimAction::Kind::Delay:
            since += std::chrono::microseconds(a.delayUs);
            if (!m_line->SleepUntil(since)) return false;
            break;
        case SSimAction::Kind::Close:
            m_line->Close();
            return false;
        case SSimAction::Kind::EndlessNoise:
            m_noise = true;
            break;
        case SSimAction::Kind::SessionEnded: {
            std::vector<uint8_t> image;
            std::vector<uint8_t> flash;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                image = m_engine.Report().session.image;
                if (!m_options.flashOutPath.empty()) flash = m_engine.Report().flash.bytes;
            }
            SaveBytes(m_options.outPath, image);
            SaveBytes(m_options.flashOutPath, flash);
            SaveTranscript();
            if (!m_options.boards.empty()) {
                // A finished board leaves the line, but not before the
                // answers it still owes (late ones) are out: a host that
                // waits for the stop's answer would take the board for gone.
                std::lock_guard<std::mutex> hold(m_lock);
                m_boardFinished = true;
                if (FinishedBoardLeaves(Clock::now())) return true;
            }
            break;
        }
        }
    }
    if (actions.empty()) return true;
    std::lock_guard<std::mutex> hold(m_lock);
    if (FinishedBoardLeaves(Clock::now())) return true;
    // A stop is answered once nothing held back is still to come: a device
    // that ended here (--once) would drop a late answer with its line.
    if (!m_engine.LateAnswersPending()) m_stopsAnswered = m_stopsBefore + m_engine.Report().stopsReceived;
    m_changed.notify_all();
    return true;
}

void CSimDevice::SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) NoteFileError("cannot write " + path);
}

void CSimDevice::SaveTranscript()
{
    if (m_options.transcriptPath.empty()) return;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        lines = m_engine.Report().transcript;
    }
    std::ofstream out(m_options.transcriptPath, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.close();
    if (!out) NoteFileError("cannot write " + m_options.transcriptPath);
}

void CSimDevice::NoteFileError(const std::string& what)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_fileError.empty()) m_fileError = what;
}

}  // namespace vantix
