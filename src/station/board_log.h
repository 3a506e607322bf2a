#pragma once
// A board's own log file: what the run and the station say about one board
// reaches the operator as before and, while the board's file is open, that
// file as well, so that a board's history can be looked up by its serial
// number long after the shift.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "record/record_file.h"
#include "station/station_output.h"

namespace vantix::station {

class CBoardLogOutput : public IStationOutput {
public:
    explicit CBoardLogOutput(IStationOutput& operatorOutput) : m_operator(operatorOutput) {}

    // Opens a new file in `folder` named after `name` (a serial number, or
    // port and board) and the local time `now`: "SN0042_20261231-170102.log",
    // with "-2", "-3" ... where that is taken. Its path, or nullopt with why
    // in `error`.
    std::optional<std::string> Begin(const std::string& folder, const std::string& name,
                                     std::chrono::system_clock::time_point now, std::string* error);
    // Closes the board's file; what follows reaches the operator only.
    void End();

    void Log(std::string_view piece) override;
    void AppendLogText(std::string_view text) override;
    void ShowMessage(MessageKind kind, std::string_view text) override;
    void ConsoleTrace(const SConsoleTrace& trace) override { m_operator.ConsoleTrace(trace); }
    void SetStatus(std::string_view text) override { m_operator.SetStatus(text); }
    void ProgressBusy() override { m_operator.ProgressBusy(); }
    void ProgressRange(uint32_t maximum) override { m_operator.ProgressRange(maximum); }
    void ProgressStep() override { m_operator.ProgressStep(); }
    void ProgressSetPos(uint32_t position) override { m_operator.ProgressSetPos(position); }
    void LongWait(const SLongWait& wait) override;
    void BoardResult(const SBoardResult& result) override;
    void Flush() override { m_operator.Flush(); }

private:
    void Write(std::string_view text);

    IStationOutput& m_operator;
    std::mutex m_lock;
    std::optional<record::CRecordFile> m_file;
    std::string m_path;
    bool m_failed = false;  // told once per board
};

}  // namespace vantix::station
