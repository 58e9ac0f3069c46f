// A program that plays nothing and runs until its input closes. The end-to-end host starts copies
// of it under the names of the programs whose audio sessions its fake audio system gives
// (player.exe, chat.exe, recorder.exe), so that the library reads those names from real
// executables and sees real processes end. Its input is a pipe whose other end the host holds: it
// ends when the host closes that end, and also when the host ends in whatever way, so that no
// helper outlives a scenario.
#include <windows.h>

int main() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) != FALSE && read != 0) {
    }
    return 0;
}
