#pragma once
// The operator's words to the ports that wait for them: that the next board
// is in place, or a board's serial number.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantix::station {

struct SPortStation;

// How a port asks for the operator's word (COperatorGate::Wait).
struct SWordAsk {
    // The waiting port, told its place (and the window's field shows it); may be null.
    SPortStation* port = nullptr;
    // Asks the operator: called on the waiting thread when the port's turn
    // comes, and again after a word `take` refused.
    std::function<void()> prompt;
    // Sees each word given to this port; false refuses it (and says why),
    // and the port keeps its turn. Called with the gate's lock held, on the
    // thread that gives the word (the port's own for a word kept): it must
    // not call the gate. Unset: every word is taken.
    std::function<bool(const std::string& word)> take;
};

// The operator's words: that the next board is in place, or a board's
// serial number; a line of standard input, or the window's field. Ports
// that wait for one stand in line, the first to ask first, and only the
// first in line is asked (its prompt shown): the next word is its, and once
// it has taken one, the next in line is asked. So the port the last prompt
// named is the one a word goes to.
class COperatorGate {
public:
    // The word taken; nullopt when stopped meanwhile, or when no word can
    // come any more.
    std::optional<std::string> Wait(const std::atomic<bool>& stop, const SWordAsk& ask = {});
    // One word, for the first port in line: taken or refused before this
    // returns, so that the turn has moved on (or stayed, for a word refused)
    // before the next word comes. When none waits, a word that `keeps` (a
    // serial number: the next board's) waits for the next port that asks,
    // in order, which takes it unasked; any other is dropped, and false
    // tells the front end.
    bool Release(std::string word = {}, bool keeps = false);
    // No word will come (standard input ended).
    void Close();
    // Ports waiting for a word now.
    size_t Waiting() const;
    // The port the next word goes to; null when none waits (or it was asked without one).
    SPortStation* Turn() const;

private:
    struct SPlace {
        uint64_t ticket;
        const SWordAsk* ask;
        bool toAsk;  // its prompt is due once it is first
    };
    // With the lock held: the place leaves the line, and the next is first.
    void Leave(uint64_t ticket);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<SPlace> m_line;                // the first to ask first
    std::map<uint64_t, std::string> m_given;  // words given, until their port takes them
    std::deque<std::string> m_kept;           // words given while no port waited
    uint64_t m_nextTicket = 0;
    bool m_closed = false;
};

}  // namespace vantix::station
