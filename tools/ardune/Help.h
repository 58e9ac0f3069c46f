#pragma once

namespace ardune_tool {

// What --help, -h and /? print: the commands, what they print, and the exit statuses.
const char* HelpText();

}  // namespace ardune_tool
