/*
 * Turns lists of arguments into commands with ParseCommandLine and compares the result, field by
 * field for a line that is accepted and word for word for the message of one that is refused.
 * Small builders make the expected commands: Make sets the action alone, others add a level, a
 * mute change or a time, and the wrappers then add a side, a device or an application. Two tables,
 * one of accepted lines and one of refused ones, go through a loop each. A last test calls
 * ChangedLevel directly, since the parser yields only the signed change and not the level that
 * results from it.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ardune_tool {
namespace {

using Arguments = std::vector<std::string>;

// The expected command also covers what the arguments leave unsaid: a field that the line does not
// set has to keep its default, so a value that strays into the wrong field fails the case.
struct AcceptedCase {
    Arguments arguments;
    Command expected;
};

// Only the action is set; the other fields keep what a fresh Command holds. The expectations built
// on this therefore follow a changed default in Command rather than catch it.
Command Make(Action action) {
    Command command;
    command.action = action;
    return command;
}

// Leaves levelChange alone, so the absolute form of set rests on Command's default for that field.
// Changing that default would change what these rows expect.
Command SetTo(unsigned int level) {
    Command command = Make(Action::set);
    command.level = level;
    return command;
}

// The sign travels in levelDelta and level keeps its default. "+0" thus differs from "0": it
// expects LevelChange::by with a delta of 0, while SetTo(0) asks for the level 0 itself.
Command SetBy(int delta) {
    Command command = Make(Action::set);
    command.levelChange = LevelChange::by;
    command.levelDelta = delta;
    return command;
}

// A toggle stays a toggle in the parsed command, because the arguments alone cannot tell whether
// the sound is muted now.
Command MuteTo(MuteChange change) {
    Command command = Make(Action::mute);
    command.muteChange = change;
    return command;
}

// Zero seconds is what a watch without --for carries. "--for 0" is refused in the other table, so
// a 0 in this field cannot have been typed as a time.
Command WatchFor(unsigned int seconds) {
    Command command = Make(Action::watch);
    command.watchSeconds = seconds;
    return command;
}

// Takes the command by value and returns the changed copy, so it can wrap another builder:
// OnMicrophone(SetBy(7)) is the output's "set +7" with nothing but the side changed.
Command OnMicrophone(Command command) {
    command.device = Device::microphone;
    return command;
}

// Keeps the device's text exactly as typed and leaves the side at its default. Even "mic:1" is
// expected with that default side, so the parser must not read a side out of the prefix.
Command OnDevice(const std::string& device, Command command) {
    command.chosenDevice = device;
    return command;
}

// An argument holds either an id or a name. Here the name stays empty, and the id is the number
// read, so "007" is expected as 7.
Command OnProcess(unsigned int processId, Command command) {
    command.application = ApplicationArgument{processId, {}};
    return command;
}

// The counterpart for text that is not wholly digits: no id, and the name with its case and spaces
// kept. "12x", "-5" and "1234.exe" land here.
Command OnApplication(const std::string& name, Command command) {
    command.application = ApplicationArgument{std::nullopt, name};
    return command;
}

// For actions that carry a side and nothing more. Passing Device::output spells the side out,
// where Make alone would accept whatever the default is.
Command OnSide(Action action, Device device) {
    Command command = Make(action);
    command.device = device;
    return command;
}

// Quotes each argument so that empty ones and spaces can be seen in a failure: {"set", ""} shows
// as ardune 'set' '', and an empty list as ardune alone.
std::string Show(const Arguments& arguments) {
    std::string shown = "ardune";
    for (const std::string& argument : arguments) {
        shown += " '" + argument + "'";
    }
    return shown;
}

// Rows that end in help or version expect a bare Make, so nothing read before the option may
// remain: {"mic", "up", "-h"} must not keep the microphone, nor {"app", "player", "up", "--help"}
// the application.
TEST(CommandLineTest, ReadsEveryCommandWithWhatItCarries) {
    // The position of a word decides its meaning, not the word: in {"device", "get", "get"} and
    // {"app", "get", "get"} the first "get" is the device or the application and the second is the
    // command.
    const AcceptedCase cases[] = {
        {{"get"}, Make(Action::get)},
        {{"up"}, Make(Action::up)},
        {{"down"}, Make(Action::down)},
        {{"set", "0"}, SetTo(0)},
        {{"set", "35"}, SetTo(35)},
        {{"set", "100"}, SetTo(100)},
        {{"set", "007"}, SetTo(7)},
        {{"set", "+5"}, SetBy(5)},
        {{"set", "-5"}, SetBy(-5)},
        {{"set", "+0"}, SetBy(0)},
        {{"set", "-100"}, SetBy(-100)},
        {{"set", "+100"}, SetBy(100)},
        {{"mute", "on"}, MuteTo(MuteChange::on)},
        {{"mute", "off"}, MuteTo(MuteChange::off)},
        {{"mute", "toggle"}, MuteTo(MuteChange::toggle)},
        {{"watch"}, WatchFor(0)},
        {{"watch", "--for", "1"}, WatchFor(1)},
        {{"watch", "--for", "2000000"}, WatchFor(kMaxWatchSeconds)},
        {{"--help"}, Make(Action::help)},
        {{"-h"}, Make(Action::help)},
        {{"/?"}, Make(Action::help)},
        {{"--version"}, Make(Action::version)},
        // Help wins over everything else, a mistake and --version included; --version over
        // the rest.
        {{"set", "101", "--help"}, Make(Action::help)},
        {{"frobnicate", "-h"}, Make(Action::help)},
        {{"mute", "/?"}, Make(Action::help)},
        {{"--version", "/?"}, Make(Action::help)},
        {{"watch", "--version"}, Make(Action::version)},
        // The microphone: the output's commands but the steps, each with what it carries.
        {{"mic", "get"}, OnMicrophone(Make(Action::get))},
        {{"mic", "set", "0"}, OnMicrophone(SetTo(0))},
        {{"mic", "set", "100"}, OnMicrophone(SetTo(100))},
        {{"mic", "set", "+7"}, OnMicrophone(SetBy(7))},
        {{"mic", "set", "-100"}, OnMicrophone(SetBy(-100))},
        {{"mic", "mute", "on"}, OnMicrophone(MuteTo(MuteChange::on))},
        {{"mic", "mute", "off"}, OnMicrophone(MuteTo(MuteChange::off))},
        {{"mic", "mute", "toggle"}, OnMicrophone(MuteTo(MuteChange::toggle))},
        {{"mic", "watch"}, OnMicrophone(WatchFor(0))},
        {{"mic", "watch", "--for", "3"}, OnMicrophone(WatchFor(3))},
        {{"name"}, Make(Action::name)},
        {{"name", "mic"}, OnMicrophone(Make(Action::name))},
        {{"mic", "up", "-h"}, Make(Action::help)},
        {{"name", "speakers", "--version"}, Make(Action::version)},
        // Every device's list, and one device by what names it: the microphone's commands, the
        // device as given, which only the library's lists resolve.
        {{"devices"}, Make(Action::devices)},
        {{"devices", "mic"}, OnSide(Action::devices, Device::microphone)},
        {{"device", "{0.0.0.00000000}.{x}", "get"},
         OnDevice("{0.0.0.00000000}.{x}", Make(Action::get))},
        {{"device", "2", "set", "35"}, OnDevice("2", SetTo(35))},
        {{"device", "mic:1", "set", "-5"}, OnDevice("mic:1", SetBy(-5))},
        {{"device", "Null Output", "mute", "toggle"},
         OnDevice("Null Output", MuteTo(MuteChange::toggle))},
        {{"device", "head", "watch"}, OnDevice("head", WatchFor(0))},
        {{"device", "head", "watch", "--for", "3"}, OnDevice("head", WatchFor(3))},
        {{"device", "get", "get"}, OnDevice("get", Make(Action::get))},
        {{"device", "mic", "mute", "on"}, OnDevice("mic", MuteTo(MuteChange::on))},
        {{"watch", "devices"}, OnSide(Action::watchDevices, Device::output)},
        {{"watch", "devices", "--for", "2000000"},
         [] {
             // No builder joins watchDevices with a time, as WatchFor fixes the action to watch.
             // The lambda is called on the spot because the table needs an expression here.
             Command command = Make(Action::watchDevices);
             command.watchSeconds = kMaxWatchSeconds;
             return command;
         }()},
        {{"device", "2", "up", "/?"}, Make(Action::help)},
        {{"devices", "all", "--version"}, Make(Action::version)},
        // Every application, and one by its process id, any whole number, or else by its name as
        // given, which only the library's list resolves: the microphone's commands.
        {{"apps"}, Make(Action::applications)},
        {{"app", "1234", "get"}, OnProcess(1234, Make(Action::get))},
        {{"app", "0", "get"}, OnProcess(0, Make(Action::get))},
        {{"app", "007", "mute", "on"}, OnProcess(7, MuteTo(MuteChange::on))},
        {{"app", "4294967295", "set", "-5"}, OnProcess(4294967295u, SetBy(-5))},
        {{"app", "player", "set", "35"}, OnApplication("player", SetTo(35))},
        {{"app", "Player.EXE", "set", "+5"}, OnApplication("Player.EXE", SetBy(5))},
        {{"app", "media player", "mute", "toggle"},
         OnApplication("media player", MuteTo(MuteChange::toggle))},
        {{"app", "player", "watch"}, OnApplication("player", WatchFor(0))},
        {{"app", "1234", "watch", "--for", "3"}, OnProcess(1234, WatchFor(3))},
        {{"app", "get", "get"}, OnApplication("get", Make(Action::get))},
        {{"app", "-5", "get"}, OnApplication("-5", Make(Action::get))},
        {{"app", "12x", "get"}, OnApplication("12x", Make(Action::get))},
        {{"app", "1234.exe", "get"}, OnApplication("1234.exe", Make(Action::get))},
        {{"app", "player", "up", "--help"}, Make(Action::help)},
        {{"apps", "all", "--version"}, Make(Action::version)},
        // After --help and --version themselves, as after any other command.
        {{"--help", "--version"}, Make(Action::help)},
        {{"--version", "-h"}, Make(Action::help)},
        {{"-h", "--help"}, Make(Action::help)},
        {{"--version", "--version"}, Make(Action::version)},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(Show(c.arguments));
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // An assertion rather than an expectation: it leaves the test at the first line refused,
        // since comparing the command of a refused line would only add noise. The parser's own
        // message is printed with it.
        ASSERT_TRUE(parsed.ok()) << parsed.usageError;
        // The fields are compared one at a time so that a failure names the one that differs. A
        // field that Command gains later goes unchecked until it has a line here.
        EXPECT_EQ(parsed.command.action, c.expected.action);
        EXPECT_EQ(parsed.command.device, c.expected.device);
        EXPECT_EQ(parsed.command.levelChange, c.expected.levelChange);
        EXPECT_EQ(parsed.command.level, c.expected.level);
        EXPECT_EQ(parsed.command.levelDelta, c.expected.levelDelta);
        EXPECT_EQ(parsed.command.muteChange, c.expected.muteChange);
        EXPECT_EQ(parsed.command.watchSeconds, c.expected.watchSeconds);
        EXPECT_EQ(parsed.command.chosenDevice, c.expected.chosenDevice);
        // Has to stop the test on a mismatch, because the lines below dereference the parsed
        // application whenever one is expected, and an empty optional must not be dereferenced.
        ASSERT_EQ(parsed.command.application.has_value(), c.expected.application.has_value());
        if (c.expected.application) {
            // Both sides are optionals, so this also checks that there is no id where a name is
            // expected: "12x" read as process 12 would fail here.
            EXPECT_EQ(parsed.command.application->processId, c.expected.application->processId);
            EXPECT_EQ(parsed.command.application->name, c.expected.application->name);
        }
    }
}

// The reason is the complete message, compared for equality. Rewording a message in the parser
// means rewording it here too.
struct RejectedCase {
    Arguments arguments;
    std::string reason;
};

// Where a line has two mistakes, the rows fix which is reported. {"mute", "yes", "on"} is refused
// for its count before its word, and {"app", "4294967296", "up"} for the id before the unknown
// command.
TEST(CommandLineTest, RejectsWhatMakesNoCommandAndSaysWhy) {
    const std::string badLevel = "level must be 0 to 100";
    // A leading sign selects this message over the one for a plain level: "+101" and "-" get this
    // one, while "101", " 5" and the empty text get the other.
    const std::string badChange = "a change of the level is +N or -N, N from 0 to 100";
    const std::string badMute = "mute takes on, off or toggle";
    // The limit is written out here and in the rows around it, while the accepted rows compare
    // with kMaxWatchSeconds. Changing that constant means changing the message, 2000000 and
    // 2000001 together.
    const std::string badWatch =
        "watch takes nothing or --for SECONDS, a whole number from 1 to 2000000";
    // Applies only when "devices", in lower case, comes straight after a leading "watch". "watch
    // --for 5 devices", "watch Devices" and "mic watch devices" fail with the plain watch message.
    const std::string badDevicesWatch =
        "watch devices takes nothing or --for SECONDS, a whole number from 1 to 2000000";
    // Covers a device that is absent or empty, even with a command after it. Once there is a
    // device and only the command is lacking, a shorter message is expected, as for {"device",
    // "get"}, where "get" counts as the device.
    const std::string needsDevice =
        "device needs a device, an id, a position or a part of its name, and a command: get, set, "
        "mute or watch";
    const std::string needsApplication =
        "app needs an application, a process id or an executable's name, and a command: get, "
        "set, mute or watch";
    // Several numbers are picked to look valid if 32 bits wrapped around: "-4294967297" is 2^32 +
    // 1 below zero and would pass for -1, and the process id "4294967296" would become 0, which is
    // accepted as an id when typed as such.
    const RejectedCase cases[] = {
        {{}, "no command given; try ardune --help"},
        {{"frobnicate"}, "unknown command 'frobnicate'; try ardune --help"},
        {{"GET"}, "unknown command 'GET'; try ardune --help"},
        {{"get", "now"}, "get takes no arguments"},
        {{"up", "5"}, "up takes no arguments"},
        {{"down", "5"}, "down takes no arguments"},
        {{"set"}, "set needs a level, 0 to 100"},
        {{"set", "1", "2"}, "set takes one level, 0 to 100"},
        {{"set", "101"}, badLevel},
        {{"set", "+101"}, badChange},
        {{"set", "-101"}, badChange},
        {{"set", "+"}, badChange},
        {{"set", "-"}, badChange},
        {{"set", "+-5"}, badChange},
        {{"set", "--5"}, badChange},
        {{"set", "+ 5"}, badChange},
        {{"set", "-4294967297"}, badChange},
        {{"set", ""}, badLevel},
        {{"set", "5x"}, badLevel},
        {{"set", " 5"}, badLevel},
        {{"set", "3.5"}, badLevel},
        // 2^32 + 50: a reading that wrapped around would take it for 50.
        {{"set", "4294967346"}, badLevel},
        {{"set", "99999999999999999999999"}, badLevel},
        {{"mute"}, badMute},
        {{"mute", "yes"}, badMute},
        {{"mute", "ON"}, badMute},
        {{"mute", "on", "off"}, "mute takes only one of on, off or toggle"},
        {{"mute", "toggle", "toggle"}, "mute takes only one of on, off or toggle"},
        {{"mute", "yes", "on"}, "mute takes only one of on, off or toggle"},
        {{"mic", "mute", "off", "on"}, "mute takes only one of on, off or toggle"},
        {{"watch", "5"}, badWatch},
        {{"watch", "--for"}, badWatch},
        {{"watch", "--for", "0"}, badWatch},
        {{"watch", "--for", "2000001"}, badWatch},
        {{"watch", "--for", "-3"}, badWatch},
        {{"watch", "--for", "1", "extra"}, badWatch},
        // The microphone's commands fail as the output's do; it has no steps.
        {{"mic"}, "mic needs a command: get, set, mute or watch"},
        {{"mic", "up"}, "unknown microphone command 'up'; mic takes get, set, mute or watch"},
        {{"mic", "down"}, "unknown microphone command 'down'; mic takes get, set, mute or watch"},
        {{"mic", "mic", "get"},
         "unknown microphone command 'mic'; mic takes get, set, mute or watch"},
        {{"mic", "name"}, "unknown microphone command 'name'; mic takes get, set, mute or watch"},
        {{"mic", "get", "now"}, "mic get takes no arguments"},
        {{"mic", "set"}, "set needs a level, 0 to 100"},
        {{"mic", "set", "101"}, badLevel},
        {{"mic", "set", "+101"}, badChange},
        {{"mic", "mute"}, badMute},
        {{"mic", "mute", "yes"}, badMute},
        {{"mic", "watch", "--for", "0"}, badWatch},
        {{"name", "speakers"}, "name takes nothing or mic"},
        {{"name", "mic", "mic"}, "name takes nothing or mic"},
        {{"MIC", "get"}, "unknown command 'MIC'; try ardune --help"},
        // devices, device and watch devices: the same mistakes, and what names no device.
        {{"devices", "speakers"}, "devices takes nothing or mic"},
        {{"devices", "mic", "mic"}, "devices takes nothing or mic"},
        {{"device"}, needsDevice},
        {{"device", ""}, needsDevice},
        {{"device", "", "get"}, needsDevice},
        {{"device", "2"}, "device needs a command after the device: get, set, mute or watch"},
        {{"device", "2", "up"},
         "unknown device command 'up'; device takes get, set, mute or watch"},
        {{"device", "2", "name"},
         "unknown device command 'name'; device takes get, set, mute or watch"},
        {{"device", "get"}, "device needs a command after the device: get, set, mute or watch"},
        {{"device", "2", "get", "now"}, "device get takes no arguments"},
        {{"device", "2", "set"}, "set needs a level, 0 to 100"},
        {{"device", "2", "set", "101"}, badLevel},
        {{"device", "2", "set", "+101"}, badChange},
        {{"device", "2", "mute", "yes"}, badMute},
        {{"device", "2", "watch", "--for", "0"}, badWatch},
        {{"device", "2", "watch", "devices"}, badWatch},
        {{"watch", "devices", "5"}, badDevicesWatch},
        {{"watch", "devices", "--for", "0"}, badDevicesWatch},
        {{"watch", "devices", "--for", "2000001"}, badDevicesWatch},
        {{"watch", "devices", "devices"}, badDevicesWatch},
        {{"watch", "--for", "5", "devices"}, badWatch},
        {{"mic", "watch", "devices"}, badWatch},
        {{"watch", "Devices"}, badWatch},
        // apps and app: the same mistakes; a whole number too large for a process id is refused
        // rather than taken for a name.
        {{"apps", "player"}, "apps takes no arguments"},
        {{"app"}, needsApplication},
        {{"app", ""}, needsApplication},
        {{"app", "", "get"}, needsApplication},
        {{"app", "player"}, "app needs a command after the application: get, set, mute or watch"},
        {{"app", "1234"}, "app needs a command after the application: get, set, mute or watch"},
        {{"app", "player", "up"},
         "unknown application command 'up'; app takes get, set, mute or watch"},
        {{"app", "player", "name"},
         "unknown application command 'name'; app takes get, set, mute or watch"},
        {{"app", "player", "GET"},
         "unknown application command 'GET'; app takes get, set, mute or watch"},
        {{"app", "4294967296", "get"}, "a process id is a whole number up to 4294967295"},
        {{"app", "99999999999999999999", "get"}, "a process id is a whole number up to 4294967295"},
        {{"app", "4294967296", "up"}, "a process id is a whole number up to 4294967295"},
        {{"app", "player", "get", "now"}, "app get takes no arguments"},
        {{"app", "player", "set"}, "set needs a level, 0 to 100"},
        {{"app", "player", "set", "101"}, badLevel},
        {{"app", "1234", "set", "+101"}, badChange},
        {{"app", "player", "mute"}, badMute},
        {{"app", "player", "mute", "on", "off"}, "mute takes only one of on, off or toggle"},
        {{"app", "player", "watch", "--for", "0"}, badWatch},
        {{"app", "player", "watch", "devices"}, badWatch},
        {{"APPS"}, "unknown command 'APPS'; try ardune --help"},
        // --help and --version, as commands, take nothing more, as get does not.
        {{"--version", "extra"}, "--version takes no arguments"},
        {{"--version", "set", "50"}, "--version takes no arguments"},
        {{"--help", "extra"}, "--help takes no arguments"},
        {{"-h", "get"}, "-h takes no arguments"},
        {{"/?", "mute", "on"}, "/? takes no arguments"},
        {{"--help", ""}, "--help takes no arguments"},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(Show(c.arguments));
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // An expectation is enough here: the message can be compared whether or not the line was
        // refused, and the remaining rows still run.
        EXPECT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.usageError, c.reason);
    }
}

// set +N and set -N never leave 0 to 100, whatever the current level, even one a device reported
// out of range.
TEST(CommandLineTest, ARelativeLevelStaysWithin0And100) {
    // The current level is unsigned and unlimited so that a row can hold one beyond 100, while the
    // delta keeps its sign.
    struct ChangeCase {
        unsigned int current;
        int delta;
        unsigned int expected;
    };
    // The sum is limited, not the level before it: 4294967295 - 1 gives 100, whereas limiting
    // first would give 99. The sum also needs a signed type wider than 32 bits: in unsigned
    // arithmetic 3 - 5 would wrap to a huge number and end at 100 instead of 0, and 4294967295
    // squeezed into an int would turn negative and end at 0.
    const ChangeCase cases[] = {
        {50, 5, 55},   {50, -5, 45}, {0, -1, 0},    {3, -5, 0},
        {100, 1, 100}, {98, 5, 100}, {0, 100, 100}, {100, -100, 0},
        {40, 0, 40},   {0, 0, 0},    {100, 0, 100}, {4294967295u, -1, 100},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " by " + std::to_string(c.delta));
        EXPECT_EQ(ChangedLevel(c.current, c.delta), c.expected);
    }
}

}  // namespace
}  // namespace ardune_tool
