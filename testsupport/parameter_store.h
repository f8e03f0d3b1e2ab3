#pragma once
// A program-parameter store for tests: values set by the test, open or closed, with the
// names written through it recorded. Installed for a scope by ParameterStoreGuard, or
// in the shared parameters' slot by SharedParameterStoreGuard.

#include "core/settings/program_parameters.h"

#include <QMap>

#include <memory>

namespace zeter::test {

class FakeParameterStore : public ProgramParameterStore {
public:
    bool open = true;
    QMap<QString, QVariant> values;
    QMap<QString, QVariant> written;

    bool is_open() const override { return open; }
    std::optional<QVariant> value(const QString& name) const override {
        if (!values.contains(name)) return std::nullopt;
        return values.value(name);
    }
    void set_value(const QString& name, const QVariant& v) override {
        values[name] = v;
        written[name] = v;
    }
};

class ParameterStoreGuard {
public:
    ParameterStoreGuard() {
        auto store = std::make_unique<FakeParameterStore>();
        store_ = store.get();
        previous_ = set_program_parameters(std::move(store));
    }
    ~ParameterStoreGuard() { set_program_parameters(std::move(previous_)); }
    ParameterStoreGuard(const ParameterStoreGuard&) = delete;
    ParameterStoreGuard& operator=(const ParameterStoreGuard&) = delete;

    FakeParameterStore* operator->() const { return store_; }
    FakeParameterStore& store() const { return *store_; }

private:
    FakeParameterStore* store_;
    std::unique_ptr<ProgramParameterStore> previous_;
};

// The same for the shared parameters' slot.
class SharedParameterStoreGuard {
public:
    SharedParameterStoreGuard() {
        auto store = std::make_unique<FakeParameterStore>();
        store_ = store.get();
        previous_ = set_shared_parameters(std::move(store));
    }
    ~SharedParameterStoreGuard() { set_shared_parameters(std::move(previous_)); }
    SharedParameterStoreGuard(const SharedParameterStoreGuard&) = delete;
    SharedParameterStoreGuard& operator=(const SharedParameterStoreGuard&) = delete;

    FakeParameterStore* operator->() const { return store_; }
    FakeParameterStore& store() const { return *store_; }

private:
    FakeParameterStore* store_;
    std::unique_ptr<ProgramParameterStore> previous_;
};

}  // namespace zeter::test
