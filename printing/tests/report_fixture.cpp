/*
 * Takes over the screen back-end and the current company so that a test can read what a report
 * produced. The constructor puts a lambda in back-end slot 0 that copies the stream, its text, the
 * sheets and the preview flag into handed, then overwrites four company fields; the destructor
 * puts the old back-end and fields back. Reports built by the two factory methods meanwhile fill
 * handed when they reach that slot, and graphic ones send their requests to the shared sink.
 */
#include "report_fixture.h"

#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"

#include <QDate>
#include <QFile>

namespace zeter::test {

// A negative kind, the default, takes every record; row ends and page breaks are left out whatever
// the kind.
std::vector<GridRecord> RecordingSink::records(int kind) const {
    std::vector<GridRecord> out;
    for (const Entry& e : entries)
        if (e.what == QLatin1String("record") && (kind < 0 || e.record.kind == kind)) out.push_back(e.record);
    return out;
}

ReportFixture::ReportFixture() {
    // The lambda holds this, so the fixture must outlive whatever may still call slot 0.
    previous_ = set_report_back_end(0, [this](OTiskal& o) {
        ++handed.calls;
        handed.stream = o.stream;
        handed.file_name = o.stream ? o.stream->file_name() : QString();
        handed.text = o.stream ? o.stream->text() : QString();
        handed.sheets = o.sheets;
        handed.grid_preview = o.grid_preview;
        return !handed.fail;
    });
    TPodatkiPodjetja& c = current_company();
    saved_name_ = c.naziv;
    saved_key_ = c.RegKeyName;
    saved_menu_ = c.izbran_menu;
    saved_year_ = c.podatki_leto;
    c.naziv = QStringLiteral("Demo d.o.o.");
    c.RegKeyName = QStringLiteral("ZETER");
    c.izbran_menu = QStringLiteral("M12");
    c.podatki_leto = 0;
    write_setting(QString(), kOldScreenPreviewSetting, 1);
}

ReportFixture::~ReportFixture() {
    set_report_back_end(0, std::move(previous_));
    TPodatkiPodjetja& c = current_company();
    c.naziv = saved_name_;
    c.RegKeyName = saved_key_;
    c.izbran_menu = saved_menu_;
    c.podatki_leto = saved_year_;
}

std::unique_ptr<PrintReport> ReportFixture::text_report(const QString& title, const QString& subtitle) {
    auto r = std::make_unique<PrintReport>();
    if (!r->Init(0, false, title, subtitle, 1, 0, 12, false)) return nullptr;
    return r;
}

std::unique_ptr<PrintReport> ReportFixture::graphic_report(bool landscape, const QString& title) {
    auto r = std::make_unique<PrintReport>();
    if (!r->Init(0, landscape, title, QString(), 1, 0, 12, false)) return nullptr;
    // The kind is changed after Init, so ApplyOutputKind has to follow it.
    r->output().kind = landscape ? 7 : 6;
    r->ApplyOutputKind();
    r->set_grid_sink(sink);
    return r;
}

QStringList ReportFixture::boxes() const {
    QStringList out;
    for (const RecordedMessage& m : ui->messages()) out << m.text;
    return out;
}

int ReportFixture::boxes_with(const QString& text) const {
    int n = 0;
    for (const RecordedMessage& m : ui->messages())
        if (m.text.contains(text)) ++n;
    return n;
}

QString without_today(const QString& text) {
    QString t = text;
    return t.replace(format_date_time(QStringLiteral("dd.mm.yyyy"), encode_date(QDate::currentDate())),
                     QStringLiteral("<DATUM>"));
}

QString golden(const QString& name, const QString& produced) {
    const QString out = qEnvironmentVariable("PRINTING_GOLDEN_OUT");
    if (!out.isEmpty()) {
        QFile o(out + u'/' + name);
        if (o.open(QIODevice::WriteOnly)) o.write(produced.toUtf8());
    }
    QFile f(QStringLiteral(PRINTING_GOLDEN_DIR "/") + name);
    // A missing file comes back as text, so the comparison fails and shows the name.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(no golden file %1)").arg(name);
    return QString::fromUtf8(f.readAll());
}

}  // namespace zeter::test
