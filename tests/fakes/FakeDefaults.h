#pragma once

#include "platform/Defaults.h"

namespace fakes {

// User defaults in memory. Counts writes; can be seeded with raw stored values (of any type).
class FakeDefaults final : public platform::Defaults {
    Q_OBJECT
public:
    explicit FakeDefaults(const QJsonObject& stored = {}) { load(stored); }
    int writes = 0;

protected:
    void persist(const QJsonObject&) override { ++writes; }
};

} // namespace fakes
