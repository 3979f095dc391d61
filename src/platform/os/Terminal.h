#pragma once
// A command-line program's arguments and output in the terminal's encoding. posix/ and win32/
// implement it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tav::os {

// The running program's arguments, without its name, as Windows-1251 text: on Windows from the
// wide command line (never through the ANSI code page), elsewhere in the locale's encoding (the
// C locale taken as UTF-8). Raises Error naming an argument with a character Windows-1251 lacks.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Windows-1251 text in the encoding a reader of the terminal expects: the locale's on Linux
// (unchanged when the locale names no encoding), UTF-8 on Windows.
std::string ToTerminalText(std::string_view cp1251);

// Writes Windows-1251 text for its reader: a Windows console through its wide output, anything
// else as ToTerminalText gives it; with utf8WhenRedirected a file or pipe gets UTF-8 (JSON).
void WriteText(std::FILE* stream, std::string_view cp1251, bool utf8WhenRedirected = false);

}  // namespace tav::os
