/*
 * Checks what an error record reports about itself (text, code, object name and location), which
 * base types catch it, and that a copy stands alone.
 */
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "errors/create_object_failed.h"

namespace ardune {
namespace {

using Record = create_object_failed<unsigned long>;

TEST(ErrorRecords, CarryTheirTextsAndCode) {
    const Record record("src/controller/VolumeControl.cpp", 12, "IMMDevice");
    EXPECT_STREQ(record.what(), "Create object failed");
    EXPECT_EQ(record.ObjectName(), "IMMDevice");
    // No code is passed to the constructor, so 5 is what the record reports by itself.
    EXPECT_EQ(record.Code(), 5ul);
    EXPECT_STREQ(record.Location(), "File: src/controller/VolumeControl.cpp, Line: 12");
}

TEST(ErrorRecords, LocationWritesTheLineAsPlainDecimalDigits) {
    struct Case {
        long line;
        const char* expected;
    };
    // Zero must still give a digit, 123456 must come without group separators, and -3 must keep
    // its sign.
    const Case cases[] = {
        {0, "File: f.cpp, Line: 0"},
        {7, "File: f.cpp, Line: 7"},
        {123456, "File: f.cpp, Line: 123456"},
        {-3, "File: f.cpp, Line: -3"},
    };
    for (const Case& c : cases) {
        // The temporary record lives until the comparison is done, so the text from Location() is
        // still valid there.
        EXPECT_STREQ(Record("f.cpp", c.line, "X").Location(), c.expected) << c.line;
    }
}

TEST(ErrorRecords, KeepTheFileArgumentUnchanged) {
    const std::string file = "C:\\build dir\\VolumeControl.cpp";
    EXPECT_EQ(std::string(Record(file, 1, "X").Location()), "File: " + file + ", Line: 1");
}

TEST(ErrorRecords, CanBeCaughtAsEachOfTheirBases) {
    try {
        // A handler for a base matches only through public, unambiguous inheritance; otherwise the
        // exception would escape and fail the test.
        throw Record("a.cpp", 3, "IAudioEndpointVolume");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "Create object failed");
    }
    try {
        throw Record("a.cpp", 3, "IAudioEndpointVolume");
    } catch (const DException<unsigned long>& caught) {
        EXPECT_STREQ(caught.Location(), "File: a.cpp, Line: 3");
        EXPECT_EQ(caught.Code(), 5ul);
    }
}

TEST(ErrorRecords, ACopyOutlivesItsOriginal) {
    auto original = std::make_unique<Record>("b.cpp", 44, "IMMDeviceEnumerator");
    const Record copy(*original);
    // Destroyed before the checks, so a copy that only pointed into the original would read freed
    // memory.
    original.reset();
    EXPECT_STREQ(copy.what(), "Create object failed");
    EXPECT_STREQ(copy.Location(), "File: b.cpp, Line: 44");
    EXPECT_EQ(copy.ObjectName(), "IMMDeviceEnumerator");
    EXPECT_EQ(copy.Code(), 5ul);
}

}  // namespace
}  // namespace ardune
