#include "Expectations.h"

#include <string>

#include "Ardune.h"
#include "Check.h"

namespace e2e {

namespace {

std::string Describe(WPARAM wParam) {
    return "level " + std::to_string(LOWORD(wParam)) + " mute " + std::to_string(HIWORD(wParam));
}

// The volume messages that reached a window, in order, each checked for its identifier and LPARAM.
std::vector<WPARAM> VolumeWords(const HostWindow& window, UINT id, const std::string& who) {
    std::vector<WPARAM> words;
    for (const ReceivedMessage& message : window.Received()) {
        if (Check(message.id == id, who + " got message " + std::to_string(message.id))) {
            CheckEqual(message.lParam, 0, who + "'s LPARAM");
            words.push_back(message.wParam);
        }
    }
    return words;
}

}  // namespace

WPARAM VolumeWord(unsigned level, bool muted) {
    return MAKEWPARAM(level, muted ? 1 : 0);
}

void CheckLevel(ArduneLibrary& library, unsigned expected, const std::string& when) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel " + when);
    CheckEqual(level, expected, "the level " + when);
}

void CheckMute(ArduneLibrary& library, int expected, const std::string& when) {
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetMute(&mute), 1, "GetMute " + when);
    CheckEqual(mute, expected, "the mute state " + when);
}

void CheckVolumeExportsRefused(ArduneLibrary& library, const std::string& when) {
    unsigned level = kUnwritten;
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetVolumeLevel(&level), 0, "GetVolumeLevel " + when);
    CheckEqual(level, kUnwritten, "GetVolumeLevel leaves the place unwritten " + when);
    CheckEqual(library.GetMute(&mute), 0, "GetMute " + when);
    CheckEqual(mute, static_cast<int>(kUnwritten), "GetMute leaves the place unwritten " + when);
    CheckEqual(library.SetVolumeLevel(50), 0, "SetVolumeLevel " + when);
    CheckEqual(library.SetMute(1), 0, "SetMute " + when);
    CheckEqual(library.VolumeLevelStepUp(), 0, "VolumeLevelStepUp " + when);
    CheckEqual(library.VolumeLevelStepDown(), 0, "VolumeLevelStepDown " + when);
}

void CheckMicrophoneLevel(ArduneLibrary& library, unsigned expected, const std::string& when) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetMicrophoneVolumeLevel(&level), 1, "GetMicrophoneVolumeLevel " + when);
    CheckEqual(level, expected, "the microphone's level " + when);
}

void CheckMicrophoneMute(ArduneLibrary& library, int expected, const std::string& when) {
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetMicrophoneMute(&mute), 1, "GetMicrophoneMute " + when);
    CheckEqual(mute, expected, "the microphone's mute state " + when);
}

namespace {

void CheckReason(ArduneLibrary& library, int reason, const std::string& what) {
    const int found = library.GetLastResult();
    if (reason != 0) {
        CheckEqual(static_cast<unsigned>(found), static_cast<unsigned>(reason),
                   "GetLastResult after " + what);
    } else {
        Check(found < 0, "GetLastResult after " + what + " is a failure: " + std::to_string(found));
    }
}

}  // namespace

void CheckMicrophoneExportsRefused(ArduneLibrary& library, int reason, const std::string& when) {
    unsigned level = kUnwritten;
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetMicrophoneVolumeLevel(&level), 0, "GetMicrophoneVolumeLevel " + when);
    CheckEqual(level, kUnwritten, "GetMicrophoneVolumeLevel leaves the place unwritten " + when);
    CheckReason(library, reason, "GetMicrophoneVolumeLevel " + when);
    CheckEqual(library.GetMicrophoneMute(&mute), 0, "GetMicrophoneMute " + when);
    CheckEqual(mute, static_cast<int>(kUnwritten),
               "GetMicrophoneMute leaves the place unwritten " + when);
    CheckReason(library, reason, "GetMicrophoneMute " + when);
    CheckEqual(library.SetMicrophoneVolumeLevel(50), 0, "SetMicrophoneVolumeLevel " + when);
    CheckReason(library, reason, "SetMicrophoneVolumeLevel " + when);
    CheckEqual(library.SetMicrophoneMute(1), 0, "SetMicrophoneMute " + when);
    CheckReason(library, reason, "SetMicrophoneMute " + when);
    wchar_t name[4] = {L'x', L'x', L'x', L'x'};
    CheckEqual(library.GetDeviceName(1, name, 4), 0, "GetDeviceName(1) " + when);
    Check(name[0] == L'x' && name[3] == L'x', "GetDeviceName(1) writes nothing " + when);
    CheckReason(library, reason, "GetDeviceName(1) " + when);
}

void CheckDeviceExportsRefused(ArduneLibrary& library, const wchar_t* id, int reason,
                               const std::string& when) {
    unsigned level = kUnwritten;
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetDeviceVolumeLevel(id, &level), 0, "GetDeviceVolumeLevel " + when);
    CheckEqual(level, kUnwritten, "GetDeviceVolumeLevel leaves the place unwritten " + when);
    CheckReason(library, reason, "GetDeviceVolumeLevel " + when);
    CheckEqual(library.GetDeviceMute(id, &mute), 0, "GetDeviceMute " + when);
    CheckEqual(mute, static_cast<int>(kUnwritten),
               "GetDeviceMute leaves the place unwritten " + when);
    CheckReason(library, reason, "GetDeviceMute " + when);
    CheckEqual(library.SetDeviceVolumeLevel(id, 50), 0, "SetDeviceVolumeLevel " + when);
    CheckReason(library, reason, "SetDeviceVolumeLevel " + when);
    CheckEqual(library.SetDeviceMute(id, 1), 0, "SetDeviceMute " + when);
    CheckReason(library, reason, "SetDeviceMute " + when);
    wchar_t text[4] = {L'x', L'x', L'x', L'x'};
    CheckEqual(library.GetDeviceNameById(id, text, 4), 0, "GetDeviceNameById " + when);
    Check(text[0] == L'x' && text[3] == L'x', "GetDeviceNameById writes nothing " + when);
    CheckReason(library, reason, "GetDeviceNameById " + when);
}

namespace {

// Splits a list of NUL-terminated ids ended by one more NUL; false when `list` is not of that form
// to its last character.
bool SplitIds(const std::vector<wchar_t>& list, std::vector<std::wstring>& ids) {
    std::size_t at = 0;
    while (at < list.size() && list[at] != L'\0') {
        std::wstring id;
        while (at < list.size() && list[at] != L'\0') {
            id.push_back(list[at++]);
        }
        ids.push_back(id);
        ++at;  // the id's NUL
    }
    return at + 1 == list.size();
}

}  // namespace

std::vector<std::wstring> ListedIds(ArduneLibrary& library, int microphone,
                                    const std::string& when) {
    const std::string call = "ListDevices(" + std::to_string(microphone) + ") " + when;
    std::vector<std::wstring> ids;
    unsigned needed = kUnwritten;
    CheckEqual(library.ListDevices(microphone, nullptr, 0, &needed), 0, call + " for the size");
    CheckEqual(library.GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL,
               "GetLastResult after " + call + " for the size");
    if (!Check(needed != kUnwritten && needed > 0 && needed < 0x10000,
               call + " gives the size: " + std::to_string(needed))) {
        return ids;
    }
    std::vector<wchar_t> list(needed + 1, L'x');
    unsigned neededAgain = kUnwritten;
    CheckEqual(library.ListDevices(microphone, list.data(), needed, &neededAgain), 1,
               call + " with the size it gave");
    CheckEqual(neededAgain, needed, call + ": the size given again");
    Check(list[needed] == L'x', call + " writes nothing beyond the size it gave");
    list.resize(needed);
    Check(SplitIds(list, ids),
          call + ": ids, each with its NUL, then one more NUL, filling the size");
    return ids;
}

std::wstring NameById(ArduneLibrary& library, const wchar_t* id, const std::string& when) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    CheckEqual(library.GetDeviceNameById(id, name, ARDUNE_DEVICE_NAME_CAPACITY), 1,
               "GetDeviceNameById " + when);
    return name;
}

std::wstring DefaultId(ArduneLibrary& library, int microphone, const std::string& when) {
    wchar_t id[ARDUNE_DEVICE_ID_CAPACITY] = {};
    CheckEqual(library.GetDefaultDeviceId(microphone, id, ARDUNE_DEVICE_ID_CAPACITY), 1,
               "GetDefaultDeviceId(" + std::to_string(microphone) + ") " + when);
    return id;
}

void CheckVolumeMessages(const HostWindow& window, UINT id, const std::vector<WPARAM>& expected,
                         const std::string& who) {
    const std::vector<WPARAM> words = VolumeWords(window, id, who);
    if (!CheckEqual(words.size(), expected.size(), "volume messages at " + who)) {
        return;
    }
    for (std::size_t index = 0; index < words.size(); ++index) {
        Check(words[index] == expected[index], who + "'s message " + std::to_string(index) + ": " +
                                                   Describe(words[index]) + ", expected " +
                                                   Describe(expected[index]));
    }
}

void CheckName(ArduneLibrary& library, int microphone, const wchar_t* expected,
               const std::string& when) {
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    CheckEqual(library.GetDeviceName(microphone, name, ARDUNE_DEVICE_NAME_CAPACITY), 1,
               "GetDeviceName(" + std::to_string(microphone) + ") " + when);
    Check(std::wstring(name) == expected,
          "the name of " + std::string(microphone != 0 ? "the microphone " : "the output ") + when +
              " is the device's own, every UTF-16 unit of it");
}

}  // namespace e2e
