#pragma once
// Controls bound to a dataset tell the form tools (field inventory, field hints)
// through this what their data source holds, without those tools knowing their classes.

namespace zeter {

namespace db {
class Dataset;
}

class DataAwareControl {
public:
    virtual ~DataAwareControl() = default;
    // The control has a data source (it may still have no dataset).
    virtual bool has_data_source() const = 0;
    // The dataset of the data source; none without one.
    virtual db::Dataset* data_source_dataset() const = 0;
};

}  // namespace zeter
