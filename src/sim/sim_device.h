#pragma once
// CSimDevice: the simulated boot loader serving a line from a thread of its
// own, for the tests and `vantix sim`. POSIX only: it needs a pseudo-terminal
// or a serial device (sim_line_posix.cpp).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/sim_engine.h"
#include "sim/sim_options.h"

namespace vantix {

class CSimLine;

class CSimDevice {
public:
    explicit CSimDevice(SSimOptions options);
    ~CSimDevice();  // stops
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    // Makes a pseudo-terminal and serves its master; DevicePath() names the
    // slave for the host. False (and why in error) when the system gives none.
    bool StartOnPty(std::string* error);
    // Serves an existing serial device.
    bool StartOnDevice(const std::string& path, std::string* error);
    // What the host opens: "/dev/pts/5", or the path given to StartOnDevice.
    std::string DevicePath() const;
    // Ends the serving thread (and any pause or noise under way) and writes
    // the transcript. Safe to call more than once.
    void Stop();

    SSimReport Report() const;
    // True once `count` stop packets have been received and answered (and
    // the session's image written), every answer held back included: a
    // session is over only when nothing it owes the host is still to come.
    // False after timeoutMs, or at once when the device has stopped serving.
    bool WaitForStop(int timeoutMs, uint32_t count = 1);
    // After Stop(): until the host has read every answer, at most timeoutMs;
    // true when it has. A device that ends after its last answer waits here,
    // or a pseudo-terminal could drop the answer as its line closes.
    bool WaitUntilAnswersRead(int timeoutMs);
    // On a line of boards: how many have left the line so far.
    size_t BoardsDone() const;
    // With holdNextBoard: the next board comes on the line now. False when
    // none is waiting to come (the board on the line has not left, or it
    // was the last).
    bool LetNextBoardIn();
    // Still serving: started, not stopped, the line not vanished.
    bool Serving() const;
    // Files that could not be written (--out, --transcript); empty when all went well.
    std::string FileError() const;

private:
    bool Start(std::unique_ptr<CSimLine> line);
    void Serve();
    // False when the line is gone or the device is told to stop.
    bool Perform(const SimActions& actions, std::chrono::steady_clock::time_point since);
    // Nothing when path is empty.
    void SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    void SaveTranscript();
    void NoteFileError(const std::string& what);
    // A line of boards: the options of the board at `index`.
    SSimOptions BoardOptions(size_t index) const;
    // With m_lock held: the board on the line leaves it.
    void BoardLeaves(std::chrono::steady_clock::time_point now);
    // With m_lock held: a board whose session has ended leaves once it has
    // sent every answer it held back; true when it left.
    bool FinishedBoardLeaves(std::chrono::steady_clock::time_point now);
    // With m_lock held: false while no board is on the line (between boards,
    // after the last); the next board comes on once its time has come.
    bool BoardPresent(std::chrono::steady_clock::time_point now);

    SSimOptions m_options;
    std::unique_ptr<CSimLine> m_line;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_lock;  // guards the engine and everything below
    std::condition_variable m_changed;
    CSimEngine m_engine;
    uint32_t m_stopsAnswered = 0;
    uint32_t m_stopsBefore = 0;  // answered by boards that have left the line
    std::vector<SSimSession> m_boardsDone;
    size_t m_board = 0;                    // on a line of boards, the one served now
    bool m_boardFinished = false;          // its session ended; it leaves once its answers are out
    bool m_boardHeld = false;              // holdNextBoard: the next one waits to be let in
    std::optional<std::chrono::steady_clock::time_point> m_nextBoardAt;  // set while the line is between boards
    bool m_serving = false;
    bool m_noise = false;
    std::string m_fileError;
};

}  // namespace vantix
