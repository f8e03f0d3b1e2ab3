/*
 * Carries values between a control and a dataset field by observing the dataset and emitting
 * signals. A typed entry is pending while modified_ is set: before_post runs the writer to store
 * it, while a scroll or the end of editing discards what is still pending. The field is looked up
 * by name at each use, so no index is cached.
 */
#include "forms/binding/field_link.h"

namespace zeter {

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

FieldLink::~FieldLink() {
    if (dataset_) dataset_->remove_observer(this);
}

void FieldLink::set_dataset(db::Dataset* dataset) {
    if (dataset == dataset_) return;
    if (dataset_) dataset_->remove_observer(this);
    dataset_ = dataset;
    if (dataset_) dataset_->add_observer(this);
    modified_ = false;
    was_editing_ = editing();
    emit editing_changed();
    show_field();
}

void FieldLink::set_field_name(const QString& name) {
    if (name == field_name_) return;
    field_name_ = name;
    modified_ = false;
    show_field();
}

int FieldLink::field_index() const {
    if (!dataset_ || field_name_.isEmpty()) return -1;
    return dataset_->field_index(field_name_);
}

db::Field FieldLink::field() const { return db::Field(dataset_, field_index()); }

void FieldLink::set_read_only(bool on) {
    if (on == read_only_) return;
    read_only_ = on;
    emit editing_changed();
}

bool FieldLink::editing() const { return dataset_ && dataset_->state() != db::EditState::Browse; }

bool FieldLink::edit() {
    error_.clear();
    // Checked before the dataset's state, so a read-only link refuses even when the dataset is
    // already being edited.
    if (read_only_) {
        error_ = QStringLiteral("Polje je samo za branje.");
        return false;
    }
    if (!has_field()) {
        error_ = QStringLiteral("Kontrola ni povezana s poljem.");
        return false;
    }
    if (editing()) return true;
    if (!dataset_->edit()) {
        error_ = dataset_->last_error();
        return false;
    }
    return true;
}

void FieldLink::reset() {
    modified_ = false;
    show_field();
}

bool FieldLink::update_record() {
    // Without a writer a pending entry is dropped and counts as success; a failing writer leaves
    // modified_ set, so the next post tries again.
    if (!modified_ || !writer_) {
        modified_ = false;
        return true;
    }
    const bool ok = writer_();
    if (ok) modified_ = false;
    return ok;
}

bool FieldLink::write_value(const QVariant& value) {
    if (!edit()) return false;
    // Mutes field_changed while set_value runs, so the control is refreshed once, below, and keeps
    // its text when the value is refused.
    writing_ = true;
    const bool ok = dataset_->set_value(field_index(), value);
    writing_ = false;
    if (!ok) {
        error_ = dataset_->last_error();
        return false;
    }
    show_field();
    return true;
}

void FieldLink::show_field() { emit data_changed(); }

bool FieldLink::before_post(db::Dataset&) { return update_record(); }

void FieldLink::after_post(db::Dataset&) { show_field(); }

void FieldLink::after_scroll(db::Dataset&) {
    modified_ = false;
    show_field();
}

void FieldLink::state_changed(db::Dataset&) {
    const bool now = editing();
    // Edit and insert both count as editing, so a switch between them emits nothing.
    if (now == was_editing_) return;
    was_editing_ = now;
    emit editing_changed();
    // A cancelled edit puts the old values back.
    if (!now) {
        modified_ = false;
        show_field();
    }
}

void FieldLink::field_changed(db::Dataset&, int field) {
    if (!writing_ && field == field_index()) show_field();
}

void FieldLink::dataset_destroyed(db::Dataset&) {
    // Cleared before the signals, so slots find no field and the destructor leaves the dead
    // dataset alone.
    dataset_ = nullptr;
    modified_ = false;
    was_editing_ = false;
    emit editing_changed();
    show_field();
}

}  // namespace zeter
