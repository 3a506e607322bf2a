#include "gui/dialog_output.h"

#include <algorithm>

#include "gui/dialog_messages.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

void CDialogOutput::PostNewsLocked()
{
    if (m_shared.newsPosted) return;
    // Not posted (no window yet, or one gone, or a full queue): the next
    // piece tries again, and the dialog's timer reads the record meanwhile.
    const HWND hwnd = m_hwnd.load();
    m_shared.newsPosted = hwnd && ::PostMessageW(hwnd, kMsgOutputNews, 0, 0);
}

void CDialogOutput::Log(std::string_view piece)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.log.append(piece);
    PostNewsLocked();
}

void CDialogOutput::AppendLogText(std::string_view text)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.log.append(text);
}

void CDialogOutput::ShowMessage(MessageKind kind, std::string_view text)
{
    const UINT icon = kind == MessageKind::Info ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
    ::MessageBoxW(m_hwnd.load(), Utf8ToWide(text).c_str(), L"VANTIX", MB_OK | icon);
}

void CDialogOutput::ConsoleTrace(const SConsoleTrace& trace)
{
    // Standard output of a window program leads nowhere unless the caller
    // redirected it; then the reader expects the Chinese code page.
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    const std::wstring wide = Utf8ToWide(trace.text);
    const int bytes = ::WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                            nullptr, nullptr);
    if (bytes <= 0) return;
    std::string gbk(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), gbk.data(), bytes, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(out, gbk.data(), static_cast<DWORD>(gbk.size()), &written, nullptr);
}

void CDialogOutput::SetStatus(std::string_view text)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.status.assign(text);
    m_shared.statusChanged = true;
    PostNewsLocked();
}

void CDialogOutput::LongWait(const SLongWait& wait)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.waitNote = wait.over ? std::string() : LongWaitText(wait) + "; STOP ends the run";
    m_shared.statusChanged = true;
    PostNewsLocked();
}

void CDialogOutput::ProgressBusy()
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.progress.busy = true;
    PostNewsLocked();
}

void CDialogOutput::ProgressRange(uint32_t maximum)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    SProgressState& progress = m_shared.progress;
    progress.busy = false;
    ++progress.ranges;
    progress.maximum = maximum;
    progress.position = 0;
    PostNewsLocked();
}

void CDialogOutput::ProgressStep()
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    SProgressState& progress = m_shared.progress;
    progress.position = std::min(progress.position + 1, progress.maximum);
    PostNewsLocked();
}

void CDialogOutput::ProgressSetPos(uint32_t position)
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.progress.position = position;
    PostNewsLocked();
}

void CDialogOutput::RunEnded()
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.runEnded = true;
    PostNewsLocked();
}

void CDialogOutput::WorkerExited()
{
    std::lock_guard<std::mutex> hold(m_shared.lock);
    m_shared.workerExited = true;
    PostNewsLocked();
}

}  // namespace vantix
