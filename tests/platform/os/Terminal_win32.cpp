#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/os/Cp1251Literal.h"
#include "platform/os/Terminal.h"

using namespace tav::literals;

namespace {

// A console of the test's own, whose screen is read back: the text is there as it was meant,
// whatever code page the console has.
TEST(WriteText, AConsoleGetsCyrillicThroughItsWideOutput) {
    FreeConsole();
    if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
    SetConsoleOutputCP(1252);
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    std::FILE* stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_WRONLY), "w");
    ASSERT_NE(stream, nullptr);
    const COORD home{0, 0};
    SetConsoleCursorPosition(screen, home);
    tav::os::WriteText(stream, u8"Община-2026"_cp, true);
    wchar_t shown[11] = {};
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, shown, 11, home, &got);
    EXPECT_EQ(std::wstring(shown, got), L"\x041E\x0431\x0449\x0438\x043D\x0430-2026");
    std::fclose(stream);  // closes the screen's handle with it
    FreeConsole();
}

}  // namespace
