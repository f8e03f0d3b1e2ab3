#pragma once
// A dataset that hands out its rows a few at a time, as a server query fetches them.

#include "core/db/dataset.h"

#include <algorithm>

namespace zeter::testing_memdata {

class FakeQuery : public db::Dataset {
public:
    FakeQuery(std::vector<db::FieldDef> fields, std::vector<db::Row> rows, std::size_t batch = 2)
        : pending_(std::move(rows)), batch_(batch) {
        set_fields(std::move(fields));
        set_active(true);
        fetch_more();
    }
    int fetches = 0;

protected:
    bool fetch_more() override {
        if (next_ >= pending_.size()) return false;
        ++fetches;
        const std::size_t end = std::min(pending_.size(), next_ + batch_);
        for (; next_ < end; ++next_) mutable_rows().push_back(pending_[next_]);
        return true;
    }

private:
    std::vector<db::Row> pending_;
    std::size_t batch_;
    std::size_t next_ = 0;
};

}  // namespace zeter::testing_memdata
