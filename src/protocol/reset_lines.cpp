// The reset sequence on the port's DTR and RTS lines, around the link.

#include <chrono>
#include <thread>

#include "protocol/update_run.h"

namespace vantix {

namespace {

// A stop request ends a pause within this long.
constexpr uint32_t kPauseSliceMs = 10;

const char* LineName(ControlLine line) { return line == ControlLine::Dtr ? "DTR" : "RTS"; }

}  // namespace

bool CUpdateRun::PauseUnlessStopped(uint32_t ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!m_running) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                                 std::chrono::milliseconds(kPauseSliceMs)));
    }
}

bool CUpdateRun::DriveLine(ControlLine line, bool asserted)
{
    return m_setControlLine ? m_setControlLine(line, asserted) : m_com.SetControlLine(line, asserted);
}

bool CUpdateRun::DriveResetStepsQuietly(const std::vector<SResetStep>& steps)
{
    for (const SResetStep& step : steps) {
        if (step.kind == SResetStep::Kind::Wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.value));
        } else if (!DriveLine(step.kind == SResetStep::Kind::Dtr ? ControlLine::Dtr : ControlLine::Rts,
                              step.value != 0)) {
            return false;
        }
    }
    return true;
}

void CUpdateRun::DriveResetSteps(const std::vector<SResetStep>& steps, bool afterLink)
{
    if (steps.empty() || m_resetRefused || !m_running) return;
    AddLog("Reset lines %s%s...", afterLink ? "after link " : "", ResetStepsText(steps).c_str());
    for (const SResetStep& step : steps) {
        if (step.kind == SResetStep::Kind::Wait) {
            if (!PauseUnlessStopped(step.value)) {
                AddLog("\r\n");
                return;
            }
            continue;
        }
        const ControlLine line = step.kind == SResetStep::Kind::Dtr ? ControlLine::Dtr : ControlLine::Rts;
        if (!DriveLine(line, step.value != 0)) {
            // A port that cannot drive one line is no port for the sequence:
            // the rest of it is left out, and the link may still find a
            // device that is in its boot loader already.
            m_resetRefused = true;
            AddLog(" refused !\r\n");
            const std::string& reason = m_com.ControlLineFailureText();
            ShowMsg(MessageKind::Warning, "the serial port cannot drive %s (%s): %s", LineName(line),
                    reason.empty() ? "no reason given" : reason.c_str(),
                    afterLink ? "the reset steps after the link are left out and the update goes on"
                              : "the reset sequence is left out and the link goes on; the device must be in its "
                                "boot loader already");
            return;
        }
    }
    AddLog(" ok\r\n");
}

}  // namespace vantix
