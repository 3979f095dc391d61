#pragma once
// For the Windows tests: a program run to its end with its standard output and error caught.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/UniqueHandle.h"

namespace tavtest::win32 {

struct KernelHandleTraits {
    using pointer = HANDLE;
    static constexpr pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer h) noexcept { CloseHandle(h); }
};
using KernelHandle = tav::UniqueHandle<KernelHandleTraits>;

struct ProgramRun {
    DWORD status;
    std::string output;  // standard output and error, as written
};

// Runs the command line in `folder` and waits for it; a program still running after `timeoutMs`
// is ended and reported with status 259 (STILL_ACTIVE).
inline ProgramRun RunProgram(std::wstring commandLine, const std::wstring& folder, DWORD timeoutMs = 120000) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    KernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) throw std::runtime_error("CreatePipe");
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd.get();
    si.hStdError = writeEnd.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &si, &pi))
        throw std::runtime_error("CreateProcess failed: " + std::to_string(GetLastError()));
    KernelHandle process(pi.hProcess), thread(pi.hThread);
    writeEnd.reset();  // the child holds the only write end
    ProgramRun run{STILL_ACTIVE, {}};
    auto drain = [&] {
        char chunk[4096];
        DWORD ready = 0, got = 0;
        while (PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &ready, nullptr) && ready > 0 &&
               ::ReadFile(readEnd.get(), chunk, ready < sizeof chunk ? ready : sizeof chunk, &got, nullptr) && got > 0)
            run.output.append(chunk, got);
    };
    // Read while waiting, so that a full pipe never stops the child.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (WaitForSingleObject(process.get(), 20) == WAIT_TIMEOUT) {
        drain();
        if (GetTickCount64() > deadline) {
            TerminateProcess(process.get(), STILL_ACTIVE);
            return run;
        }
    }
    drain();
    GetExitCodeProcess(process.get(), &run.status);
    return run;
}

}  // namespace tavtest::win32
