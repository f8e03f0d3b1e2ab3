/*
 * Replaces the grid handlers, the parameter dialog and the report object with fakes that write
 * down each call they get. A recorder's constructor registers a factory that captures the
 * recorder, forms under test obtain fakes through that factory, and the fakes write into the
 * recorder by reference. A recorder must therefore outlive the fakes it handed out, which tests
 * get by declaring it before the form. The destructor puts the earlier factory back, so nested
 * recorders have to end in reverse order.
 */
#include "form_fakes.h"

#include <QAbstractItemView>

namespace zeter::test {

namespace {

class FakeGridHandler : public GridSettingsHandler {
public:
    // The grid's name is copied here because the destructor still records a release under it and
    // must not have to touch the grid by then. The Init entry is made inside the constructor,
    // before a caller can set any restrictions on the handler, so it shows only their starting
    // values.
    FakeGridHandler(GridRecorder& r, GridKind kind, QAbstractItemView* grid, bool colouring)
        : r_(r), kind_(kind), grid_(grid), name_(grid ? grid->objectName() : QString()) {
        GridCall c = call(QStringLiteral("Init"));
        c.colouring = colouring;
        r_.calls.push_back(c);
    }
    ~FakeGridHandler() override { r_.calls.push_back(call(QStringLiteral("release"))); }

    // The call is recorded before the hook runs, so anything the hook sets off appears after it in
    // the list.
    void ApplyStartLayout() override {
        r_.calls.push_back(call(QStringLiteral("ApplyStartLayout")));
        if (r_.on_start_layout)
            r_.on_start_layout(grid_);
    }
    void SaveCurrentLayout() override { r_.calls.push_back(call(QStringLiteral("SaveCurrentLayout"))); }
    void SaveLayoutAs() override { r_.calls.push_back(call(QStringLiteral("SaveLayoutAs"))); }
    void ShowGridMenu(bool blocked) override {
        GridCall c = call(QStringLiteral("ShowGridMenu"));
        c.blocked = blocked;
        r_.calls.push_back(c);
    }
    void AutoSaveOnClose() override { r_.calls.push_back(call(QStringLiteral("AutoSaveOnClose"))); }
    void SetRecordCountColumn(int column, int records, int visible) override {
        GridCall c = call(QStringLiteral("SetRecordCountColumn"));
        c.column = column;
        c.records = records;
        c.visible = visible;
        r_.calls.push_back(c);
    }

private:
    // Takes a snapshot of the restrictions at the moment of the call, so a test can tell whether
    // they were set before or after a given operation.
    GridCall call(const QString& op) const {
        GridCall c;
        c.grid = name_;
        c.kind = kind_;
        c.op = op;
        c.PrepovedanaPolja = PrepovedanaPolja;
        c.SplosnaPrepovedNabavnihPolj = SplosnaPrepovedNabavnihPolj;
        return c;
    }

    GridRecorder& r_;
    GridKind kind_;
    QAbstractItemView* grid_;
    QString name_;
};

// Keeps the addresses of the caller's variables and fills them in ShowModal, so those variables
// must live until then. There is one slot for each kind of field, and adding a second field of the
// same kind redirects the answer to the later one.
class FakeParamDialog : public TForm_ekran {
public:
    explicit FakeParamDialog(ParamDialogRecorder& r) : r_(r) {}
    void add_checkbox(const QString& caption, bool* value) override {
        r_.captions << QStringLiteral("checkbox:") + caption;
        checkbox_ = value;
    }
    void add_izhod(const QString& caption, int* value) override {
        r_.captions << QStringLiteral("izhod:") + caption;
        izhod_ = value;
    }
    void add_text(const QString& caption, QString* value, int max_length) override {
        r_.captions << QStringLiteral("text:%1:%2").arg(caption).arg(max_length);
        text_ = value;
        max_length_ = max_length;
    }
    int add_izhod_grid(const QString& caption, int& value, const QString&, const QString&, int init, bool, bool,
                       ime_sender_proc, int) override {
        r_.captions << QStringLiteral("izhod_grid:%1:%2").arg(caption).arg(init);
        // Shares the slot with add_izhod, so the scripted izhod value answers either kind of
        // field.
        izhod_ = &value;
        return 0;
    }
    void add_label(const QString& text) override { r_.captions << QStringLiteral("label:") + text; }
    void javi_napako(const QString& st, const void* spr_addr) override {
        r_.errors << st;
        // Compares addresses, not contents; the null check keeps a missing address from matching a
        // dialog that has no text field.
        r_.error_on_text = spr_addr && spr_addr == text_;
    }
    // Queued results are used up first, then the fixed result repeats. With results {2, 1} and
    // result 1, the first showing returns 2 and all later ones return 1. A cancel leaves the
    // caller's variables untouched and does not use up a text either.
    int ShowModal() override {
        ++r_.shown;
        const int result = r_.results.isEmpty() ? r_.result : r_.results.takeFirst();
        if (result != kModalCancel) {
            if (izhod_)
                *izhod_ = r_.izhod;
            if (checkbox_)
                *checkbox_ = r_.checkbox;
            // The last text stays in the list and repeats: {"a", "b"} gives "a", then "b" from
            // there on. The cut to max_length_ imitates an input field that takes no more
            // characters than that.
            if (text_ && !r_.texts.isEmpty())
                *text_ = (r_.texts.size() > 1 ? r_.texts.takeFirst() : r_.texts.first()).left(max_length_);
        }
        return result;
    }

private:
    ParamDialogRecorder& r_;
    QString* text_ = nullptr;
    int max_length_ = 0;
    bool* checkbox_ = nullptr;
    int* izhod_ = nullptr;
};

class FakeReport : public PForm {
public:
    explicit FakeReport(ReportRecorder& r) : r_(r) {}
    // Returns true so that the caller goes on to print. The counter adds up over several reports,
    // while output, layout and title keep only the latest values.
    bool Init(int output, int layout, const QString& title, const QString&, bool fixed_width) override {
        ++r_.inits;
        r_.output = output;
        r_.layout = layout;
        r_.title = title;
        r_.fixed_width = fixed_width;
        return true;
    }
    void SetOutputExcel(const QString& file_name, bool, bool, bool) override { r_.excel_file = file_name; }
    void PrintLeftLine(const QString& text) override { r_.lines << text; }
    void EndListing() override { ++r_.end_listings; }
    bool Finish() override { ++r_.finishes; return true; }

private:
    ReportRecorder& r_;
};

}  // namespace

GridRecorder::GridRecorder() {
    // The lambda holds this, which is why the recorder can be neither copied nor assigned.
    previous_ = set_grid_handler_factory(
        [this](GridKind kind, QAbstractItemView* grid, QWidget*, bool colouring) -> std::unique_ptr<GridSettingsHandler> {
            return std::make_unique<FakeGridHandler>(*this, kind, grid, colouring);
        });
}

GridRecorder::~GridRecorder() { set_grid_handler_factory(std::move(previous_)); }

QStringList GridRecorder::ops() const {
    QStringList out;
    for (const GridCall& c : calls)
        out << c.grid + QLatin1Char(':') + c.op;
    return out;
}

QStringList GridRecorder::ops_of(const QString& op) const {
    QStringList out;
    for (const GridCall& c : calls)
        if (c.op == op)
            out << c.grid;
    return out;
}

ParamDialogRecorder::ParamDialogRecorder() {
    previous_ = set_param_dialog_factory([this](const QString& caption, int) -> std::unique_ptr<TForm_ekran> {
        // The dialog's own caption goes in first, ahead of the captions its fields add.
        captions << caption;
        return std::make_unique<FakeParamDialog>(*this);
    });
}

ParamDialogRecorder::~ParamDialogRecorder() { set_param_dialog_factory(std::move(previous_)); }

ReportRecorder::ReportRecorder() {
    previous_ = set_report_object_factory([this]() -> std::unique_ptr<PForm> { return std::make_unique<FakeReport>(*this); });
}

ReportRecorder::~ReportRecorder() { set_report_object_factory(std::move(previous_)); }

}  // namespace zeter::test
