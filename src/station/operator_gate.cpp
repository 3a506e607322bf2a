/*
 * Passes operator words to waiting ports one at a time. Wait queues a ticket in m_line and sleeps;
 * Release puts the word in m_given under the front ticket and removes that place, which wakes the
 * waiters so that the new front can prompt. One lock guards the shared state and is let go only
 * while a waiter sleeps or prompts.
 */
#include "station/operator_gate.h"

#include <algorithm>
#include <chrono>

#include "station/port_station.h"

namespace vantix::station {

std::optional<std::string> COperatorGate::Wait(const std::atomic<bool>& stop, const SWordAsk& ask)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Scanned ahead, or read from a file: taken without asking.
    while (!m_kept.empty()) {
        std::string word = std::move(m_kept.front());
        m_kept.pop_front();
        // A refused kept word is gone: with A and B kept and A refused, B is tried next.
        if (!ask.take || ask.take(word)) return word;
    }
    const uint64_t ticket = ++m_nextTicket;
    // The place points at the caller's ask, so it must leave the line before Wait returns: Release
    // removes it with a word, Leave below without one.
    m_line.push_back({ticket, &ask, true});
    if (ask.port) ask.port->wordPlace = m_line.size() == 1 ? WordPlace::Turn : WordPlace::InLine;
    for (;;) {
        // Looked at now and then: the stop flag has no way to wake this wait.
        m_changed.wait_for(hold, std::chrono::milliseconds(100), [&] {
            // Tested first because this ticket leaves the line only once its word is in m_given;
            // front() is therefore never reached on an empty line.
            return m_given.count(ticket) || m_closed || stop.load() ||
                   (m_line.front().ticket == ticket && m_line.front().toAsk);
        });
        if (const auto given = m_given.find(ticket); given != m_given.end()) {
            std::string word = std::move(given->second);
            m_given.erase(given);
            return word;
        }
        if (m_closed || stop.load()) break;
        if (m_line.front().ticket == ticket && m_line.front().toAsk) {
            // Cleared before unlocking, so a word refused while the prompt runs can set it again.
            m_line.front().toAsk = false;
            if (ask.prompt) {
                hold.unlock();
                ask.prompt();
                hold.lock();
            }
        }
    }
    Leave(ticket);
    return std::nullopt;
}

void COperatorGate::Leave(uint64_t ticket)
{
    const auto place = std::find_if(m_line.begin(), m_line.end(), [&](const SPlace& p) { return p.ticket == ticket; });
    if (place == m_line.end()) return;
    if (place->ask->port) place->ask->port->wordPlace = WordPlace::None;
    m_line.erase(place);
    if (!m_line.empty() && m_line.front().ask->port) m_line.front().ask->port->wordPlace = WordPlace::Turn;
    m_changed.notify_all();
}

bool COperatorGate::Release(std::string word, bool keeps)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_line.empty()) {
        if (keeps) m_kept.push_back(std::move(word));
        return keeps;
    }
    // Taken or refused here, before the next word can come: a number given
    // after this one goes to the port whose turn it is then.
    SPlace& first = m_line.front();
    if (first.ask->take && !first.ask->take(word)) {
        first.toAsk = true;
        m_changed.notify_all();
        return true;
    }
    m_given[first.ticket] = std::move(word);
    Leave(first.ticket);
    return true;
}

void COperatorGate::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Kept words outlast closing, as Wait hands them out before it looks at this flag.
    m_closed = true;
    m_changed.notify_all();
}

size_t COperatorGate::Waiting() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_line.size();
}

SPortStation* COperatorGate::Turn() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_line.empty() ? nullptr : m_line.front().ask->port;
}

}  // namespace vantix::station
