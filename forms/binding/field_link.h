#pragma once
// The link between one control and one field of a dataset (a live query or an in-memory
// dataset alike). The control shows the field when data_changed() fires, follows
// editing_changed() for its read-only state, marks the link modified when the user
// types, and writes its text through the writer it installs; the link calls that writer
// before the dataset posts, so a pending entry is never lost.

#include "core/db/dataset.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace zeter {

class FieldLink : public QObject, private db::DatasetObserver {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);
    ~FieldLink() override;

    void set_dataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }
    void set_field_name(const QString& name);
    const QString& field_name() const { return field_name_; }

    // The linked field; field().exists() is false while nothing is linked.
    db::Field field() const;
    bool has_field() const { return field_index() >= 0; }
    int field_index() const;

    bool read_only() const { return read_only_; }
    void set_read_only(bool on);
    // The dataset is in edit or insert state.
    bool editing() const;
    // Puts the dataset into edit mode (when browsing); false with error() when it refuses.
    bool edit();

    // The control's text differs from the field until the writer has run.
    void modified() { modified_ = true; }
    bool is_modified() const { return modified_; }
    // Shows the field again in the control and forgets the pending entry.
    void reset();

    // Called to write the control's entry into the field; false stops a post.
    void set_writer(std::function<bool()> writer) { writer_ = std::move(writer); }
    // Runs the writer when the entry is pending; true when nothing failed.
    bool update_record();

    // Writes the field of the edited row (edit mode is entered first).
    bool write_value(const QVariant& value);
    bool write_null() { return write_value(QVariant()); }

    const QString& error() const { return error_; }

signals:
    void data_changed();
    void editing_changed();

private:
    bool before_post(db::Dataset&) override;
    void after_post(db::Dataset&) override;
    void after_scroll(db::Dataset&) override;
    void state_changed(db::Dataset&) override;
    void field_changed(db::Dataset&, int field) override;
    void dataset_destroyed(db::Dataset&) override;

    void show_field();

    db::Dataset* dataset_ = nullptr;
    QString field_name_;
    bool read_only_ = false;
    bool modified_ = false;
    bool writing_ = false;
    bool was_editing_ = false;
    QString error_;
    std::function<bool()> writer_;
};

}  // namespace zeter
