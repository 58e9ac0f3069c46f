// Every export reached by name and by ordinal, called through cdecl pointers before the library
// is initialised, where each result is fixed whatever the machine's audio; the export table as
// the loader reads it; and the DLL's version resource.
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "Ardune.h"

#include "ArduneLibrary.h"
#include "Check.h"
#include "CheckedCall.h"
#include "Expectations.h"
#include "Scenarios.h"

namespace e2e {

namespace {

void CheckListAndDefaultRefused(ArduneLibrary& library, const std::string& when) {
    wchar_t ids[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', L'x'};
    unsigned needed = kUnwritten;
    CheckEqual(library.ListDevices(0, ids, 8, &needed), 0, "ListDevices(0) " + when);
    Check(ids[0] == L'x' && needed == kUnwritten, "ListDevices(0) writes nothing " + when);
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               "GetLastResult after ListDevices(0) " + when);
    CheckEqual(library.GetDefaultDeviceId(1, ids, 8), 0, "GetDefaultDeviceId(1) " + when);
    Check(ids[0] == L'x', "GetDefaultDeviceId(1) writes nothing " + when);
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               "GetLastResult after GetDefaultDeviceId(1) " + when);
}

void CheckReasonNotInitialised(ArduneLibrary& library, const std::string& what) {
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED, "GetLastResult after " + what);
}

// The functions of every application, given the process id of this host, which a library that
// did not check its state first might find.
void CheckApplicationExportsRefused(ArduneLibrary& library, const std::string& when) {
    const HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234));
    const unsigned pid = GetCurrentProcessId();
    unsigned level = kUnwritten;
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetApplicationVolumeLevel(pid, &level), 0,
               "GetApplicationVolumeLevel " + when);
    CheckReasonNotInitialised(library, "GetApplicationVolumeLevel " + when);
    CheckEqual(library.GetApplicationMute(pid, &mute), 0, "GetApplicationMute " + when);
    CheckReasonNotInitialised(library, "GetApplicationMute " + when);
    Check(level == kUnwritten && mute == static_cast<int>(kUnwritten),
          "the application's level and mute state unwritten " + when);
    wchar_t name[4] = {L'x', L'x', L'x', L'x'};
    CheckEqual(library.GetApplicationName(pid, name, 4), 0, "GetApplicationName " + when);
    CheckReasonNotInitialised(library, "GetApplicationName " + when);
    Check(name[0] == L'x', "GetApplicationName writes nothing " + when);
    unsigned ids[2] = {kUnwritten, kUnwritten};
    unsigned count = kUnwritten;
    CheckEqual(library.ListApplications(ids, 2, &count), 0, "ListApplications " + when);
    CheckReasonNotInitialised(library, "ListApplications " + when);
    Check(ids[0] == kUnwritten && count == kUnwritten, "ListApplications writes nothing " + when);
    CheckEqual(library.SetApplicationVolumeLevel(pid, 50), 0, "SetApplicationVolumeLevel " + when);
    CheckReasonNotInitialised(library, "SetApplicationVolumeLevel " + when);
    CheckEqual(library.SetApplicationMute(pid, 1), 0, "SetApplicationMute " + when);
    CheckReasonNotInitialised(library, "SetApplicationMute " + when);
    CheckEqual(library.RegisterApplications(window, kVolumeMessage, kOtherVolumeMessage), 0,
               "RegisterApplications " + when);
    CheckReasonNotInitialised(library, "RegisterApplications " + when);
    CheckEqual(library.UnregisterApplications(window, ARDUNE_ALL_MESSAGES, 0), 0,
               "UnregisterApplications " + when);
    CheckReasonNotInitialised(library, "UnregisterApplications " + when);
}

void CallEveryExportUninitialised(ArduneLibrary& library, const std::string& how) {
    const HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234));
    CheckVolumeExportsRefused(library, how + " before Init");
    CheckEqual(library.Register(window, kVolumeMessage), 0, how + " Register");
    CheckEqual(library.Unregister(window, kVolumeMessage), 0, how + " Unregister");
    CheckEqual(library.OnDefaultDeviceChanged(), 0, how + " OnDefaultDeviceChanged");
    CheckEqual(library.OnDeviceRemoved(), 0, how + " OnDeviceRemoved");
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               how + " GetLastResult after OnDeviceRemoved");
    CheckEqual(library.DeviceChanged(), 1, how + " DeviceChanged");
    CheckEqual(library.GetLastResult(), 0, how + " GetLastResult after a 1");
    CheckMicrophoneExportsRefused(library, ARDUNE_E_NOT_INITIALISED, how + " before Init");
    CheckEqual(library.RegisterMicrophone(window, kVolumeMessage), 0, how + " RegisterMicrophone");
    CheckEqual(library.UnregisterMicrophone(window, kVolumeMessage), 0,
               how + " UnregisterMicrophone");
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {L'x'};
    CheckEqual(library.GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY), 0,
               how + " GetDeviceName(0)");
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               how + " GetLastResult after GetDeviceName(0)");
    Check(name[0] == L'x', how + " GetDeviceName(0) writes nothing");
    CheckEqual(library.GetVersion(), kVersion, how + " GetVersion, the project's version");
    CheckDeviceExportsRefused(library, L"{fake}.first", ARDUNE_E_NOT_INITIALISED,
                              how + " before Init");
    CheckListAndDefaultRefused(library, how + " before Init");
    CheckEqual(library.RegisterDevice(L"{fake}.first", window, kVolumeMessage), 0,
               how + " RegisterDevice");
    CheckEqual(library.UnregisterDevice(L"{fake}.first", window, kVolumeMessage), 0,
               how + " UnregisterDevice");
    CheckEqual(library.UnregisterDevice(nullptr, window, ARDUNE_ALL_MESSAGES), 0,
               how + " UnregisterDevice of every device");
    CheckEqual(library.RegisterDeviceChanges(window, kVolumeMessage), 0,
               how + " RegisterDeviceChanges");
    CheckEqual(library.UnregisterDeviceChanges(window, kVolumeMessage), 0,
               how + " UnregisterDeviceChanges");
    CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
               how + " GetLastResult after UnregisterDeviceChanges");
    CheckApplicationExportsRefused(library, how + " before Init");
    library.DeInit();
}

// The reason is the calling thread's own: a thread that has called nothing finds 0 while this one
// holds a failure, and once this one holds a 0, another thread's failure does not reach it.
int LastResultOfFreshThread(ArduneLibrary& library) {
    int seen = -1;
    std::thread other([&] { seen = library.GetLastResult(); });
    other.join();
    return seen;
}

int LastResultOfThreadThatFails(ArduneLibrary& library) {
    int seen = -1;
    std::thread other([&] {
        library.SetMute(1);
        seen = library.GetLastResult();
    });
    other.join();
    return seen;
}

void LastResultIsPerThread(ArduneLibrary& library) {
    int mute = 0;
    CheckEqual(library.GetMicrophoneMute(&mute), 0, "GetMicrophoneMute before Init");
    CheckEqual(LastResultOfFreshThread(library), 0,
               "GetLastResult on a thread that called nothing yet, while this one holds a failure");
    CheckEqual(library.DeviceChanged(), 1, "DeviceChanged");
    CheckEqual(LastResultOfThreadThatFails(library), ARDUNE_E_NOT_INITIALISED,
               "GetLastResult on another thread after its SetMute");
    CheckEqual(library.GetLastResult(), 0, "GetLastResult here after the other thread failed");
}

// The export table as the loader and a linker read it: exactly the 42 exports, from ordinal 1,
// each by its undecorated name. The host's own table of them is checked for the rule that the
// ordinals follow, so that resolving by it shows the rule held: 1 to 14 as they always were, 15
// to 23 the nine added next, as they were since, 24 to 34 the eleven of every device, 35 to 42
// the eight of every application, each group in the alphabetical order of its names.
bool StartsAGroup(unsigned index) {
    return index == 0 || index == kFirstExportCount || index == kEarlierExportCount ||
           index == kDeviceExportEnd;
}

void CheckOrdinalRule() {
    for (unsigned index = 0; index < kExportCount; ++index) {
        const ExportInfo& info = InfoOf(static_cast<Export>(index));
        CheckEqual(static_cast<unsigned>(info.ordinal), index + 1,
                   std::string("the host's table: the ordinal of ") + info.name);
        if (!StartsAGroup(index)) {
            const ExportInfo& previous = InfoOf(static_cast<Export>(index - 1));
            Check(std::strcmp(previous.name, info.name) < 0,
                  std::string("the host's table: ") + previous.name + " before " + info.name);
        }
    }
}

void CheckExportDirectory(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& exports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!Check(exports.VirtualAddress != 0, "the DLL has an export directory")) {
        return;
    }
    const auto* directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exports.VirtualAddress);
    CheckEqual(directory->Base, 1u, "the first ordinal");
    CheckEqual(directory->NumberOfFunctions, kExportCount, "exported functions");
    CheckEqual(directory->NumberOfNames, kExportCount, "exported names");
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + directory->AddressOfNameOrdinals);
    for (DWORD index = 0; index < directory->NumberOfNames && index < kExportCount; ++index) {
        const char* name = reinterpret_cast<const char*>(base + names[index]);
        const DWORD ordinal = directory->Base + ordinals[index];
        bool known = false;
        for (unsigned entry = 0; entry < kExportCount; ++entry) {
            const ExportInfo& info = InfoOf(static_cast<Export>(entry));
            if (std::strcmp(info.name, name) == 0) {
                known = true;
                CheckEqual(ordinal, static_cast<DWORD>(info.ordinal),
                           std::string("the export table's ordinal of ") + name);
            }
        }
        Check(known, std::string("the export table names ") + name + ", which is no export");
    }
}

// Init and InitEx are the two exports that the calls above leave out: each is called once, and
// the library torn down again, through the resolution under test.
void InitialiseAndTearDown(ArduneLibrary& library, const std::string& how) {
    Check(library.Init() == 1, how + " Init");
    CheckEqual(library.GetLastResult(), 0, how + " GetLastResult after Init");
    CheckEqual(library.DeviceChanged(), 1, how + " DeviceChanged once initialised");
    CheckEqual(library.OnDeviceRemoved(), 1, how + " OnDeviceRemoved once initialised");
    library.DeInit();
    Check(library.InitEx(nullptr, 0, 0) == 1, how + " InitEx");
    library.DeInit();
}

void EveryExportByNameAndOrdinal() {
    ArduneLibrary library;
    if (!library.Loaded()) {
        return;
    }
    CheckEqual(library.GetLastResult(), 0, "GetLastResult before any other call");
    CheckOrdinalRule();
    CheckExportDirectory(library.Module());
    LastResultIsPerThread(library);
    for (auto resolution :
         {ArduneLibrary::Resolution::ByName, ArduneLibrary::Resolution::ByOrdinal}) {
        const std::string how =
            resolution == ArduneLibrary::Resolution::ByName ? "by name:" : "by ordinal:";
        library.CallThrough(resolution);
        CallEveryExportUninitialised(library, how);
        InitialiseAndTearDown(library, how);
    }
}

// The checks above would pass against anything if the harness could not see a wrong convention
// or a wrong ordinal: this runs them against a DLL built wrong on purpose, whose functions with
// arguments are stdcall and whose ordinals 3 and 4, 21 and 22, 25 and 27, and 37 and 40 are
// swapped.
void HarnessCatchesAWrongDll() {
    const HMODULE impostor = LoadLibraryW(L"ArduneImpostor.dll");
    if (!Check(impostor != nullptr, "LoadLibrary of the impostor DLL")) {
        return;
    }
    for (unsigned index = 0; index < kExportCount; ++index) {
        const ExportInfo& info = InfoOf(static_cast<Export>(index));
        const void* byName = reinterpret_cast<const void*>(GetProcAddress(impostor, info.name));
        if (!Check(byName != nullptr, std::string("impostor exports ") + info.name) ||
            info.argumentCount == 0) {
            continue;
        }
        const std::uintptr_t arguments[4] = {0, 0, 0, 0};
        const CheckedResult result = CallCdecl(byName, info.argumentCount, arguments);
#if defined(__i386__)
        CheckEqual(result.stackMoved, static_cast<std::intptr_t>(4 * info.argumentCount),
                   std::string("the stdcall ") + info.name + " is seen to remove its arguments");
#else
        // x64 has one convention: the same function is a correct call there.
        CheckEqual(result.stackMoved, 0, std::string("x64 call of ") + info.name);
#endif
    }
    const auto at = [impostor](const char* nameOrOrdinal) {
        return reinterpret_cast<const void*>(GetProcAddress(impostor, nameOrOrdinal));
    };
    Check(at(MAKEINTRESOURCEA(3)) != at("Ardune_GetMute"), "a swapped ordinal is seen");
    Check(at(MAKEINTRESOURCEA(21)) != at("Ardune_SetMicrophoneMute"),
          "a swapped ordinal of the later nine is seen");
    Check(at(MAKEINTRESOURCEA(25)) != at("Ardune_GetDeviceMute"),
          "a swapped ordinal of the eleven of every device is seen");
    Check(at(MAKEINTRESOURCEA(40)) != at("Ardune_SetApplicationMute"),
          "a swapped ordinal of the eight of every application is seen");
    Check(at(MAKEINTRESOURCEA(5)) == at("Ardune_Init"), "an ordinal in place is seen as such");
    FreeLibrary(impostor);
}

// What Windows shows in the DLL's properties, read as Windows reads it.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
        return L"";
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

void CheckVersionString(const std::vector<BYTE>& info, const wchar_t* name,
                        const std::string& expected) {
    const std::string actual = Narrow(VersionString(info, name));
    Check(actual == expected,
          Narrow(name) + " is \"" + actual + "\", expected \"" + expected + "\"");
}

void CheckNames(const std::wstring& text, const wchar_t* name,
                std::initializer_list<const wchar_t*> words) {
    for (const wchar_t* word : words) {
        Check(text.find(word) != std::wstring::npos,
              Narrow(name) + " \"" + Narrow(text) + "\" names \"" + Narrow(word) + "\"");
    }
}

void VersionResourceDescribesTheDll() {
    wchar_t path[MAX_PATH] = L"Ardune.dll";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (!Check(size != 0, "Ardune.dll has a version resource")) {
        return;
    }
    std::vector<BYTE> info(size);
    if (!Check(GetFileVersionInfoW(path, 0, size, info.data()) != 0, "GetFileVersionInfoW")) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (Check(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                  length >= sizeof(VS_FIXEDFILEINFO),
              "the fixed file information")) {
        CheckEqual(fixed->dwSignature, 0xFEEF04BDu, "its signature");
        CheckEqual(fixed->dwFileVersionMS, (kMajor << 16) | kMinor, "file version, major.minor");
        CheckEqual(fixed->dwFileVersionLS, kPatch << 16, "file version, patch.0");
        CheckEqual(fixed->dwProductVersionMS, fixed->dwFileVersionMS, "product version");
        CheckEqual(fixed->dwFileType, static_cast<DWORD>(VFT_DLL), "file type");
    }
    CheckVersionString(info, L"FileVersion", ARDUNE_E2E_VERSION);
    CheckVersionString(info, L"ProductVersion", ARDUNE_E2E_VERSION);
    CheckVersionString(info, L"ProductName", "Ardune");
    CheckVersionString(info, L"OriginalFilename", "Ardune.dll");
    CheckVersionString(info, L"FileDescription", ARDUNE_E2E_DESCRIPTION);
    CheckVersionString(info, L"Comments", ARDUNE_E2E_COMMENTS);
    CheckVersionString(info, L"LegalCopyright", ARDUNE_E2E_COPYRIGHT);
    // The two above come from the build itself, so they would pass a description that had gone
    // back to the output alone: what the user reads of the DLL must also name the rest.
    CheckNames(VersionString(info, L"FileDescription"), L"FileDescription",
               {L"output", L"microphone", L"names", L"application"});
    const std::wstring exportCount = std::to_wstring(kExportCount) + L" ";
    CheckNames(VersionString(info, L"Comments"), L"Comments",
               {L"output", L"microphone", L"names", L"application", L"Ardune_GetLastResult",
                exportCount.c_str()});
}

const Scenario kScenarios[] = {
    {"exports", &EveryExportByNameAndOrdinal},
    {"harness-self-check", &HarnessCatchesAWrongDll},
    {"version-resource", &VersionResourceDescribesTheDll},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* ExportScenarios() {
    return kScenarios;
}

}  // namespace e2e
