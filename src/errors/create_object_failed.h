// create_object_failed<K>: raised when a platform object that the controller needs cannot be
// made; names that object.
#pragma once

#include <string>
#include <utility>

#include "errors/DException.h"

namespace ardune {

template <class K>
class create_object_failed : public DException<K> {
  public:
    create_object_failed(const std::string& file, long line, std::string name)
        : DException<K>("Create object failed", file, line), objectName(std::move(name)) {}
    create_object_failed(const create_object_failed&) = default;
    create_object_failed& operator=(const create_object_failed&) = default;

    ~create_object_failed() override = default;

    const std::string& ObjectName() const noexcept { return objectName; }

  private:
    std::string objectName;
};

}  // namespace ardune
