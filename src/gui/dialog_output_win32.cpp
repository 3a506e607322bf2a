#include "gui/dialog_output.h"

#include "gui/dialog_messages.h"
#include "win32/utf16_win32.h"

namespace vantix {

namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

void CDialogOutput::Post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    // A window that is gone takes no message; the text stays in the log.
    if (m_hwnd) ::PostMessageW(m_hwnd, message, wParam, lParam);
}

void CDialogOutput::Log(std::string_view piece)
{
    {
        std::lock_guard<std::mutex> hold(m_texts.lock);
        m_texts.log.append(piece);
    }
    Post(kMsgLogUpdate);
}

void CDialogOutput::AppendLogText(std::string_view text)
{
    std::lock_guard<std::mutex> hold(m_texts.lock);
    m_texts.log.append(text);
}

void CDialogOutput::ShowMessage(MessageKind kind, std::string_view text)
{
    const UINT icon = kind == MessageKind::Info ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
    ::MessageBoxW(m_hwnd, Utf8ToWide(text).c_str(), L"VANTIX", MB_OK | icon);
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
    {
        std::lock_guard<std::mutex> hold(m_texts.lock);
        m_texts.status.assign(text);
    }
    Post(kMsgStatusUpdate);
}

void CDialogOutput::ProgressBusy() { Post(kMsgProgress, kProgressBusy); }

void CDialogOutput::ProgressRange(uint32_t maximum) { Post(kMsgProgress, kProgressRange, static_cast<LPARAM>(maximum)); }

void CDialogOutput::ProgressStep() { Post(kMsgProgress, kProgressStep); }

void CDialogOutput::ProgressSetPos(uint32_t position)
{
    Post(kMsgProgress, kProgressSetPos, static_cast<LPARAM>(position));
}

}  // namespace vantix
