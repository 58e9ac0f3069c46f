// DException<K>: the library's error record. It says what went wrong, where it was raised (source
// file and line) and carries a numeric code. Records are raised by value and own their texts, so a
// copy stays valid after the original is gone.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ardune {

template <class K>
class DException : public std::exception {
  public:
    DException(std::string text, const std::string& file, long line)
        : message(std::move(text)), location(BuildLocation(file, line)), code(5) {}
    DException(const DException&) = default;
    DException& operator=(const DException&) = default;

    virtual ~DException() override = default;
    virtual const char* what() const noexcept override { return message.c_str(); }
    virtual const char* Location() const noexcept { return location.c_str(); }
    virtual K Code() const noexcept { return code; }

  private:
    // "File: <file>, Line: <line>", the line in plain decimal digits.
    static std::string BuildLocation(const std::string& file, long line) {
        return "File: " + file + ", Line: " + std::to_string(line);
    }

    std::string message;
    std::string location;
    K code;
};

}  // namespace ardune
