#include "DeviceList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace ardune_tool {
namespace {

using Lines = std::vector<std::string>;

ListedDevice Listed(Device side, unsigned int position, std::string name, std::string id) {
    ListedDevice device;
    device.side = side;
    device.position = position;
    device.name = std::move(name);
    device.id = std::move(id);
    return device;
}

// Wine's devices with a private audio server, two null sinks and a null source: three outputs
// and four microphones, two names shared and "null" in six of them.
std::vector<ListedDevice> WineDevices() {
    return {
        Listed(Device::output, 1, "PulseAudio", "{0.0.0.00000000}.{out-1}"),
        Listed(Device::output, 2, "Null Output", "{0.0.0.00000000}.{out-2}"),
        Listed(Device::output, 3, "Null Output", "{0.0.0.00000000}.{out-3}"),
        Listed(Device::microphone, 1, "PulseAudio", "{0.0.1.00000000}.{mic-1}"),
        Listed(Device::microphone, 2, "Null Input", "{0.0.1.00000000}.{mic-2}"),
        Listed(Device::microphone, 3, "Monitor of Null Output", "{0.0.1.00000000}.{mic-3}"),
        Listed(Device::microphone, 4, "Monitor of Null Output", "{0.0.1.00000000}.{mic-4}"),
    };
}

std::string AsciiLowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The columns line up by characters, not bytes: "été Ω" is 5 characters in 8 bytes. The default
// is marked, a microphone's position is the one that ardune device takes, and a state that could
// not be read says so without breaking the columns.
TEST(DeviceListTest, ListsEachDeviceOnALineInAlignedColumns) {
    const std::vector<DeviceRow> outputs = {
        {Listed(Device::output, 1, "Speakers", "{id-1}"), false, VolumeState{35, false}},
        {Listed(Device::output, 2, "été Ω", "{id-2}"), true, VolumeState{100, true}},
        {Listed(Device::output, 3, "", "{id-3}"), false, std::nullopt},
    };
    EXPECT_EQ(DeviceLines(outputs), (Lines{
                                        "  1  Speakers   level 35, muted no    {id-1}",
                                        "* 2  été Ω      level 100, muted yes  {id-2}",
                                        "  3  (no name)  cannot be read        {id-3}",
                                    }));
    std::vector<DeviceRow> microphones;
    for (unsigned int position = 1; position <= 10; ++position) {
        microphones.push_back({Listed(Device::microphone, position, "Mic", "{m}"), position == 1,
                               VolumeState{5, false}});
    }
    const Lines lines = DeviceLines(microphones);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "* mic:1   Mic  level 5, muted no  {m}");
    EXPECT_EQ(lines[9], "  mic:10  Mic  level 5, muted no  {m}");
    EXPECT_EQ(DeviceLines({}), Lines{});
}

TEST(DeviceListTest, ChoosesByIdThenPositionThenAPartOfOneName) {
    std::vector<ListedDevice> devices = WineDevices();
    // A name that looks like another device's position or id loses to them.
    devices.push_back(Listed(Device::output, 4, "Speakers 2", "{0.0.0.00000000}.{out-4}"));
    devices.push_back(Listed(Device::output, 5, "{0.0.0.00000000}.{out-2}", "{out-5}"));
    struct ChosenCase {
        std::string argument;
        std::string id;
    };
    const ChosenCase cases[] = {
        {"{0.0.1.00000000}.{mic-3}", "{0.0.1.00000000}.{mic-3}"},
        {"{0.0.0.00000000}.{out-2}", "{0.0.0.00000000}.{out-2}"},
        {"1", "{0.0.0.00000000}.{out-1}"},
        {"2", "{0.0.0.00000000}.{out-2}"},
        {"003", "{0.0.0.00000000}.{out-3}"},
        {"mic:1", "{0.0.1.00000000}.{mic-1}"},
        {"mic:4", "{0.0.1.00000000}.{mic-4}"},
        {"input", "{0.0.1.00000000}.{mic-2}"},
        {"NULL INPUT", "{0.0.1.00000000}.{mic-2}"},
        {"speakers", "{0.0.0.00000000}.{out-4}"},
        {"s 2", "{0.0.0.00000000}.{out-4}"},
    };
    for (const ChosenCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const DeviceChoice choice = ChooseDevice(devices, c.argument, AsciiLowerCase);
        ASSERT_EQ(choice.kind, ChoiceKind::one) << choice.message;
        EXPECT_EQ(choice.device.id, c.id);
    }
}

TEST(DeviceListTest, SaysWhyAnArgumentNamesNoDeviceOrSeveral) {
    struct RefusedCase {
        std::string argument;
        ChoiceKind kind;
        std::string message;
    };
    const RefusedCase cases[] = {
        {"4", ChoiceKind::noSuchPosition,
         "no output device at position 4 (ardune devices lists 3)"},
        {"0", ChoiceKind::noSuchPosition,
         "no output device at position 0 (ardune devices lists 3)"},
        {"mic:5", ChoiceKind::noSuchPosition,
         "no microphone at position mic:5 (ardune devices mic lists 4)"},
        // A whole number is never taken for a part of a name, nor is an id matched in part.
        {"99999999999", ChoiceKind::none, "no device has '99999999999' as its id or in its name"},
        {"{0.0.0.00000000}", ChoiceKind::none,
         "no device has '{0.0.0.00000000}' as its id or in its name"},
        {"headset", ChoiceKind::none, "no device has 'headset' as its id or in its name"},
        {"mic:", ChoiceKind::none, "no device has 'mic:' as its id or in its name"},
        {"pulse", ChoiceKind::several,
         "'pulse' is in the names of 2 devices; name one by its position or its id:\n"
         "  1      PulseAudio  {0.0.0.00000000}.{out-1}\n"
         "  mic:1  PulseAudio  {0.0.1.00000000}.{mic-1}"},
        {"Null Output", ChoiceKind::several,
         "'Null Output' is in the names of 4 devices; name one by its position or its id:\n"
         "  2      Null Output             {0.0.0.00000000}.{out-2}\n"
         "  3      Null Output             {0.0.0.00000000}.{out-3}\n"
         "  mic:3  Monitor of Null Output  {0.0.1.00000000}.{mic-3}\n"
         "  mic:4  Monitor of Null Output  {0.0.1.00000000}.{mic-4}"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const DeviceChoice choice = ChooseDevice(WineDevices(), c.argument, AsciiLowerCase);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.message, c.message);
    }
    EXPECT_EQ(ChooseDevice({}, "mic:1", AsciiLowerCase).message,
              "no microphone at position mic:1 (ardune devices mic lists none)");
}

// A device without a name is reached by its id or position, never by a part of a name: an empty
// part would be found in it.
TEST(DeviceListTest, ANamelessDeviceMatchesNoPartOfAName) {
    const std::vector<ListedDevice> devices = {Listed(Device::output, 1, "", "{nameless}"),
                                               Listed(Device::output, 2, "Speakers", "{named}")};
    EXPECT_EQ(ChooseDevice(devices, "s", AsciiLowerCase).device.id, "{named}");
    EXPECT_EQ(ChooseDevice(devices, "{nameless}", AsciiLowerCase).device.id, "{nameless}");
}

TEST(DeviceListTest, NamesTheDevicesThatAChangeIsAbout) {
    const ListedDevice speakers = Listed(Device::output, 1, "Speakers", "{s}");
    const ListedDevice headset = Listed(Device::output, 2, "Headset", "{h}");
    const ListedDevice renamed = Listed(Device::output, 2, "Headset (USB)", "{h}");
    const SideSnapshot one{{speakers}, "{s}"};
    const SideSnapshot two{{speakers, headset}, "{s}"};
    const SideSnapshot twoRenamed{{speakers, renamed}, "{h}"};
    const SideSnapshot none{{}, ""};
    struct ChangeCase {
        unsigned int change;
        Device side;
        SideSnapshot before;
        SideSnapshot after;
        Lines lines;
    };
    const ChangeCase cases[] = {
        {ARDUNE_DEVICE_ADDED, Device::output, one, two, {"output added; Headset {h}"}},
        {ARDUNE_DEVICE_ADDED,
         Device::output,
         none,
         two,
         {"output added; Speakers {s}", "output added; Headset {h}"}},
        {ARDUNE_DEVICE_REMOVED, Device::microphone, two, one, {"microphone removed; Headset {h}"}},
        {ARDUNE_DEVICE_RENAMED,
         Device::output,
         two,
         twoRenamed,
         {"output renamed; Headset (USB) {h}"}},
        {ARDUNE_DEFAULT_DEVICE_CHANGED,
         Device::output,
         two,
         twoRenamed,
         {"default output changed; Headset (USB) {h}"}},
        {ARDUNE_DEFAULT_DEVICE_CHANGED,
         Device::microphone,
         two,
         none,
         {"default microphone changed; none"}},
        // A default that the list does not hold yet is shown by its id.
        {ARDUNE_DEFAULT_DEVICE_CHANGED,
         Device::output,
         one,
         SideSnapshot{{speakers}, "{h}"},
         {"default output changed; {h}"}},
        // A second report of a change that the lists already showed, and a change unknown to
        // this tool, come as the bare event.
        {ARDUNE_DEVICE_ADDED, Device::output, two, two, {"output added"}},
        {ARDUNE_DEVICE_REMOVED, Device::output, one, two, {"output removed"}},
        {ARDUNE_DEVICE_RENAMED, Device::microphone, two, two, {"microphone renamed"}},
        {9, Device::output, one, two, {"output changed (9)"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(DeviceChangeLines(c.change, c.side, c.before, c.after), c.lines);
    }
}

TEST(DeviceListTest, CountsEachSide) {
    EXPECT_EQ(DeviceCounts(3, 4), "3 outputs, 4 microphones");
    EXPECT_EQ(DeviceCounts(1, 1), "1 output, 1 microphone");
    EXPECT_EQ(DeviceCounts(0, 0), "0 outputs, 0 microphones");
}

}  // namespace
}  // namespace ardune_tool
