#pragma once

#include <cstdio>
#include <ctime>

namespace vantix::cli {

// Before anything else is opened: a standard descriptor that is closed gets
// the null device, or the next file opened (the serial port) would take its
// number and receive the log. False when that cannot be done.
bool ReserveStandardStreams();

// Prepares the console and the arguments: on Windows the arguments are
// re-read as UTF-16 and handed on as UTF-8, and the console shows UTF-8.
void InitConsole(int& argc, char**& argv);

// From now on Ctrl-C, a termination request and a hang-up (SIGHUP: the
// terminal closed, the login dropped) only set a flag, so that a run can
// stop the way the operator's STOP button does.
void CatchInterrupts();
bool Interrupted();

// A reader of standard output or error that goes away, or a file that may
// grow no more, must not end the process: the write fails instead, and the
// command carries on without it.
void SurviveLostReaders();

bool IsTerminal(std::FILE* stream);
// The width of the terminal behind `stream` in columns; 0 when it is not a
// terminal or does not say.
int TerminalColumns(std::FILE* stream);
// Whether the operator types on the terminal that `screen` writes to, in
// lines with echo: each line is echoed there with its Enter, and
// TypedLineWaiting sees it until it is read, so that what is drawn in place
// on that terminal can make room for it. False on Windows, whose console
// input shows key presses rather than lines.
bool FollowsTypedLines(std::FILE* input, std::FILE* screen);
// A line typed on `input` waits to be read: ReadInput takes it at once.
bool TypedLineWaiting(std::FILE* input);
// Whether `input` has something to be read (a line, or its end) within `timeoutMs`.
bool AwaitInput(std::FILE* input, int timeoutMs);
// What waits on `input`, up to `size` bytes (a terminal gives one line);
// 0 at its end. Waits while nothing does.
size_t ReadInput(std::FILE* input, char* buffer, size_t size);

}  // namespace vantix::cli
