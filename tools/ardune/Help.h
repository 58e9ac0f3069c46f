#ifndef ARDUNE_TOOL_HELP_H
#define ARDUNE_TOOL_HELP_H

namespace ardune_tool {

// What --help prints: the commands, what they print, and the exit statuses.
const char* HelpText();

}  // namespace ardune_tool

#endif
