#include "protocol/update_run.h"

namespace vantix {

CUpdateRun::CUpdateRun(IOperatorOutput& output, SSettings settings)
    : m_output(output), m_settings(std::move(settings))
{
    // The channel's traces are the run's console traces.
    m_com.SetTrace([out = &output](const SConsoleTrace& trace) { out->ConsoleTrace(trace); });
}

CUpdateRun::~CUpdateRun()
{
    // The worker uses this object to its last line.
    RequestStop();
    WaitForRun();
}

void CUpdateRun::AddLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string piece = FormatPieceV(format, args);
    va_end(args);
    m_output.Log(piece);
}

void CUpdateRun::ShowMsg(MessageKind kind, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatPieceV(format, args);
    va_end(args);
    m_output.ShowMessage(kind, text);
    m_output.ProgressRange(ProgressUnits(m_image.size));
}

}  // namespace vantix
