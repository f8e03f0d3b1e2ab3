/*
 * Writes the records of a dataset to a semicolon, fixed-column or HTML text file, hands them to
 * the Excel writer, or prints them through a report object. The text writers share one path: the
 * fields are chosen, a TextOutput is opened, a header is written from the field definitions, and
 * the dataset is walked from first() to eof() with one pass per record. The chosen field numbers
 * drive both header and rows, so the columns line up. TextOutput holds the error state of a run:
 * its first failure is shown once, later lines are dropped, and the record loop stops. The walk
 * moves the caller's dataset and leaves it where it ended.
 */
#include "printing/files/dataset_export.h"

#include "core/db/dataset.h"
#include "core/files/file_helpers.h"
#include "core/state/company_state.h"
#include "core/system/log_file.h"
#include "core/text/export_text.h"
#include "core/text/number_text.h"
#include "core/text/text_helpers.h"
#include "core/text/win1250.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "printing/export/dataset_excel.h"
#include "printing/files/output_file.h"
#include "schema/browse/dataset_output.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace zeter::printing {

namespace {

// Coarse grouping of the database types that decides column width, alignment and conversion in the
// writers below. Date and DateTime stay apart because the fixed-column file treats them
// differently: a Timestamp is cut to its date in 10 places, a Date goes out as the field's own
// text in 20.
enum class TypeClass { Text, Memo, Integer, Float, Date, DateTime, Other };

// A type not listed falls to Other, which the text writers handle through the field's own string,
// so a new database type still exports without a change here.
TypeClass type_class(db::FieldType t) {
    switch (t) {
    case db::FieldType::Char:
    case db::FieldType::VarChar: return TypeClass::Text;
    case db::FieldType::TextBlob: return TypeClass::Memo;
    case db::FieldType::Integer: return TypeClass::Integer;
    case db::FieldType::Double:
    case db::FieldType::Float: return TypeClass::Float;
    case db::FieldType::Date: return TypeClass::Date;
    case db::FieldType::Timestamp: return TypeClass::DateTime;
    default: return TypeClass::Other;
    }
}

// The selection array: one entry per field, in field order.
struct Selection {
    // count must stay declared before chosen: members are initialised in declaration order and the
    // array size is read from count. The new array holds no defined values until the loop fills
    // it.
    explicit Selection(const db::Dataset& d, bool all)
        : count(d.field_count()), chosen(new bool[static_cast<size_t>(count)]) {
        for (int i = 0; i < count; ++i) chosen[i] = all;
    }
    // Field numbers come out ascending, so files keep the dataset's field order. With nothing
    // ticked the list is empty, and the writers then produce lines without values.
    std::vector<int> fields() const {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            if (chosen[i]) out.push_back(i);
        return out;
    }
    int count;
    // A plain bool array, since the dialog has to write into a real bool; the elements of a
    // std::vector<bool> are proxies and cannot be bound that way.
    std::unique_ptr<bool[]> chosen;
};

// The field dialog: false when the user gave up.
bool ask_fields(const db::Dataset& dataset, Selection& selection, const QString& caption) {
    // A dialog that cannot be created counts as giving up. The writers ask before they open the
    // output, so in both cases an existing file of that name is not touched.
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(caption);
    if (!dialog) return false;
    // The current state of each entry is also the starting tick, so all = true opens the dialog
    // with every field ticked and the user can still untick some. The selection must outlive the
    // dialog, which fills it in.
    for (int i = 0; i < selection.count; ++i)
        dialog->add_checkbox(dataset.field_def(i).name, selection.chosen[i], selection.chosen[i]);
    return dialog->ShowModal() != kModalCancel;
}

// The output file: the program's folder for a name without one; an error box naming
// the file when it cannot be written.
class TextOutput {
public:
    // Opens the file or leaves ok() false with the error already shown; callers test ok() and
    // return without a message of their own. After an early return plain_ is still null, which is
    // why line() and close() look at ok_ before using it.
    TextOutput(const QString& file_name, bool append) {
        const QString trimmed = file_name.trimmed();
        // With no company folder set, a relative name stays relative to the process's current
        // folder. For "A.CSV" the folder tested below is then ".", which exists.
        path_ = QFileInfo(trimmed).isRelative() && !current_company().direktorij.isEmpty()
                    ? QDir(current_company().direktorij).filePath(trimmed)
                    : trimmed;
        // The folder is not created here, it has to exist. The empty name needs its own test,
        // because joined to the company folder it would otherwise pass as a path.
        if (trimmed.isEmpty() || !QFileInfo(QFileInfo(path_).path()).isDir()) {
            fail(QStringLiteral("mapa ne obstaja"));
            return;
        }
        if (file_in_use(path_)) {
            fail(QStringLiteral("datoteka je v uporabi"));
            return;
        }
        // Appending writes straight into the existing file, so lines added before a failure stay
        // in it. Appending to a file that does not exist yet takes the other branch and is written
        // like a new one.
        if (append && QFileInfo::exists(path_)) {
            plain_ = std::make_unique<QFile>();
            QString error;
            if (!open_log_file(*plain_, path_, LogOpen::Append, &error, 0666)) fail_told(error);
        } else {
            saved_ = std::make_unique<OutputFile>(path_);
            if (!saved_->ok()) {
                fail_told(saved_->error());
                return;
            }
            // The lines go to the work path, not to the final name; the target gets the new
            // content only when close() publishes it.
            plain_ = std::make_unique<QFile>(saved_->work_path());
            if (!plain_->open(QIODevice::WriteOnly | QIODevice::Truncate)) fail(plain_->errorString());
        }
    }
    bool ok() const { return ok_; }
    // Does nothing after a failure, so callers can write a run of lines without checking each one
    // and learn the result from close().
    void line(const QString& text) {
        if (!ok_) return;
        bool whole = true;
        // The line end is written in full because the new file is opened without the Text flag;
        // with that flag Windows would turn the "\n" into a second "\r\n" and leave a doubled CR.
        const QByteArray bytes = to_win1250(export_text(text), &whole) + "\r\n";
        // Stays set once any line lost a character, so a single warning at the end covers the
        // whole file.
        lossy_ = lossy_ || !whole;
        // A short write counts as a failure too, not just the -1 of an error.
        if (plain_->write(bytes) != bytes.size()) fail(plain_->errorString());
    }
    // The written file's warning when it lost characters (unless quiet); the result of close().
    bool close_and_tell(bool quiet) {
        // The warning says that the file is written, so it may come only after close() succeeded.
        if (!close()) return false;
        if (lossy_ && !quiet)
            show_warning(QStringLiteral("Datoteka \"%1\" je zapisana.\r\n").arg(QDir::toNativeSeparators(path_)) +
                         lossy_code_page_note());
        return true;
    }
    bool close() {
        if (!ok_) return false;
        // QFile buffers, so write() can succeed and a full disk show up only here. The result is
        // kept because close() follows in either case, and the file must be closed before it is
        // published under its final name.
        const bool flushed = plain_->flush();
        plain_->close();
        if (!flushed || plain_->error() != QFileDevice::NoError) return fail(plain_->errorString());
        if (saved_ && !saved_->publish()) return fail_told(saved_->error());
        return true;
    }

private:
    bool fail(const QString& why) {
        return fail_told(
            QStringLiteral("Napaka pri zapisu datoteke \"%1\":\r\n%2").arg(QDir::toNativeSeparators(path_), why));
    }
    // The text names the file already.
    bool fail_told(const QString& text) {
        // Only the first failure is shown; a later one, such as a failing close after a failed
        // write, does not raise a second box. Returning false lets callers fail and return in one
        // statement.
        if (ok_) show_error(text);
        ok_ = false;
        if (saved_) saved_->discard();
        return false;
    }
    QString path_;
    std::unique_ptr<OutputFile> saved_;  // a new or replaced file: published whole
    // Declared after saved_ and therefore destroyed before it, so the work file's handle is closed
    // by the time the OutputFile goes.
    std::unique_ptr<QFile> plain_;
    bool ok_ = true;
    bool lossy_ = false;
};

// A value of the semicolon file: a text a spreadsheet would read as a formula after a
// single quote; one that starts with a double quote (a CSV reader opens a quoted field
// there that runs into the next records) after a blank, since a reader that guesses the
// separator takes the character before the first quote for it (a single quote there would
// part the value and open the field all the same). The file has no quoting: ";" and line
// breaks (a lone CR one too) are replaced.
QString csv_text(const db::Field& field) {
    QString text = field.as_string();
    // Only text types are guarded, so a number or date keeps its plain form and is not turned into
    // text by an added character.
    if (db::is_text_type(field.type())) {
        text = formula_guarded(text);
        if (text.startsWith(u'"')) text.prepend(u' ');
    }
    // The pair must go first: replaced one by one, a CR LF would give two markers instead of one.
    // Neither marker contains a character replaced later, so "a;b", CR LF, "c" becomes "a$#b$&c".
    text.replace(QLatin1String("\r\n"), QLatin1String("$&"));
    text.replace(QLatin1Char('\r'), QLatin1String("$&"));
    text.replace(QLatin1Char('\n'), QLatin1String("$&"));
    text.replace(QLatin1Char(';'), QLatin1String("$#"));
    return text;
}

// A fixed-column file holds one record a line: line breaks of a value become blanks.
QString one_line(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString float_text(const db::Field& f) { return format_float_fixed(0, 2, false, f.as_double()); }
// The time of day is dropped. The result is empty or 10 characters long, which is exactly the
// DateTime width of the fixed-column file.
QString date_text(const db::Field& f) {
    return f.is_null() ? QString() : f.as_date_time().date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Column width in characters, without the separating blank. Texts get their field size but at
// least 10: size 5 gives 10, size 10 gives 10, size 25 gives 25. Header and rows both take their
// width from here, so a change moves them together.
int ascii_width(const db::FieldDef& def) {
    switch (type_class(def.type)) {
    case TypeClass::Text:
    case TypeClass::Memo: return def.size + 1 >= 11 ? def.size : 10;
    case TypeClass::Integer:
    case TypeClass::DateTime: return 10;
    default: return 20;
    }
}

// The page is written in Windows-1250: a character that code page lacks goes as a
// character reference.
QString html_escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Walks whole code points rather than UTF-16 units, so a character outside the basic plane
    // gives one reference instead of two broken halves: U+1F600 becomes "&#128512;".
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: {
            const QString one = QString::fromUcs4(&c, 1);
            bool in_code_page = true;
            // Characters below 0x80 are the same in Windows-1250, so the conversion test is spared
            // for them.
            if (c >= 0x80) to_win1250(one, &in_code_page);
            out += in_code_page ? one : QStringLiteral("&#%1;").arg(quint32(c));
        }
        }
    }
    return out;
}

}  // namespace

// Quiet means no field dialog, no splash and no warning about lost characters, with all fields
// taken; write errors are still shown. A caller that skips the dialog without quiet has to pass
// all_fields, or no field is chosen.
bool write_dataset_csv(db::Dataset& dataset, const QString& file_name, bool all_fields, bool skip_field_dialog,
                       bool append, const QString& tag, bool quiet, const DatasetLineCallback& line_callback,
                       int callback_argument) {
    Selection selection(dataset, quiet || all_fields);
    if (!quiet && !skip_field_dialog && !ask_fields(dataset, selection, QStringLiteral("Izvoz podatkov v csv format")))
        return false;
    const std::vector<int> fields = selection.fields();
    TSplash splash;
    if (!quiet) splash.Init(QStringLiteral("Zapisujem podatke"));
    TextOutput out(file_name, append);
    if (!out.ok()) return false;
    // With a tag each line starts with its kind: "1;TAG;", then "2;NAME;CITY;" for the header and
    // "3;Ana;Koper;" for each record. Without one the file holds just the header and the records.
    // Every value, the last included, is followed by a semicolon.
    if (!tag.isEmpty()) out.line(QStringLiteral("1;") + tag + QLatin1Char(';'));
    QString line = tag.isEmpty() ? QString() : QStringLiteral("2;");
    // Counts the header as 1, so the first record is 2. The callback runs once per field during
    // the header with the same number: 3 fields and 2 records report 1, 1, 1, 2, 3.
    int counter = 1;
    for (int f : fields) {
        line += dataset.field_def(f).name + QLatin1Char(';');
        if (!quiet) splash.SetText(QString::number(counter));
        if (line_callback) line_callback(counter, callback_argument);
    }
    out.line(line);
    // Testing ok() here ends the run at the first failed write instead of reading the remaining
    // records for nothing.
    for (dataset.first(); !dataset.eof() && out.ok(); dataset.next()) {
        ++counter;
        if (!quiet) splash.SetText(QString::number(counter));
        if (line_callback) line_callback(counter, callback_argument);
        line = tag.isEmpty() ? QString() : QStringLiteral("3;");
        for (int f : fields) line += csv_text(dataset.field(f)) + QLatin1Char(';');
        out.line(line);
    }
    // The splash is closed first, because the next call can open an error or warning box.
    splash.Done();
    return out.close_and_tell(quiet);
}

bool write_dataset_ascii(db::Dataset& dataset, const QString& file_name, bool all_fields, bool skip_field_dialog) {
    Selection selection(dataset, all_fields);
    if (!skip_field_dialog && !ask_fields(dataset, selection, QStringLiteral("Izvoz podatkov v ASCII format")))
        return false;
    const std::vector<int> fields = selection.fields();
    TSplash splash;
    splash.Init(QStringLiteral("Zapisujem podatke"));
    TextOutput out(file_name, false);
    if (!out.ok()) return false;
    QString line;
    for (int f : fields) {
        const int w = ascii_width(dataset.field_def(f));
        // A name longer than its column is cut, then padded, so each column takes exactly w + 1
        // characters: a text field of size 5 starts its neighbour 11 places further on.
        line += pad_right(dataset.field_def(f).name.left(w), w) + QLatin1Char(' ');
    }
    out.line(line);
    for (dataset.first(); !dataset.eof() && out.ok(); dataset.next()) {
        line.clear();
        for (int f : fields) {
            const db::Field field = dataset.field(f);
            const int w = ascii_width(field.def());
            // Numbers are set to the right and the rest to the left. Each value is cut to w before
            // padding; one longer value would otherwise shift all columns after it on that line.
            switch (type_class(field.type())) {
            case TypeClass::Integer:
                line += pad_left(int_to_zero_padded(static_cast<int>(field.as_integer()), 0).left(w), w);
                break;
            case TypeClass::Float: line += pad_left(float_text(field).left(w), w); break;
            case TypeClass::DateTime: line += pad_right(date_text(field).left(w), w); break;
            // Line breaks are replaced before the cut, so that each CR LF counts as one blank in
            // the width.
            default: line += pad_right(one_line(field.as_string()).left(w), w); break;
            }
            line += QLatin1Char(' ');
        }
        out.line(line);
    }
    splash.Done();
    return out.close_and_tell(false);
}

bool write_dataset_html(db::Dataset& dataset, const QString& file_name, bool all_fields, bool skip_field_dialog) {
    Selection selection(dataset, all_fields);
    if (!skip_field_dialog && !ask_fields(dataset, selection, QStringLiteral("Izvoz podatkov v HTML format")))
        return false;
    const std::vector<int> fields = selection.fields();
    TSplash splash;
    splash.Init(QStringLiteral("Zapisujem podatke"));
    TextOutput out(file_name, false);
    if (!out.ok()) return false;
    // The charset named here has to match the Windows-1250 bytes TextOutput writes, and the class
    // names are the ones used by the cells below.
    static const char* const head[] = {"<HTML>",
                                       "<HEAD>",
                                       " <META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">",
                                       " <Title></Title>",
                                       " <Style type=\"text/css\">",
                                       "  BODY { background: #FFFFFF; color: #000000;",
                                       "         font-family: Arial;",
                                       "  }",
                                       "  A:link { color: #FF0000 }",
                                       "  A:visited { color: #800080 }",
                                       "  A:active { color: #0000FF }",
                                       "  .LegendaLevo { background-color: #000000;  color: #FFFFFF;",
                                       "            font-weight: bold; text-align: left }",
                                       "  .LegendaDesno { background-color: #000000;  color: #FFFFFF;",
                                       "            font-weight: bold; text-align: right }",
                                       "  .VrstaLevo { background-color: #FFFFFF;  color: #000000;",
                                       "             text-align: left }",
                                       "  .VrstaDesno { background-color: #FFFFFF;  color: #000000;",
                                       "             text-align: right }",
                                       " </Style>",
                                       "</HEAD>",
                                       "<BODY>",
                                       "<br>",
                                       "<Table Border=\"1\" Cellpadding=\"4\" Cellspacing=\"1\">"};
    for (const char* l : head) out.line(QString::fromLatin1(l));
    out.line(QStringLiteral("<tr>"));
    for (int f : fields) {
        const TypeClass c = type_class(dataset.field_def(f).type);
        // The same rule as in the record loop, where Integer and Float set right; changing one
        // without the other would leave headings and values on different sides.
        const bool right = c == TypeClass::Integer || c == TypeClass::Float;
        out.line(QStringLiteral("<td class=\"%1\">").arg(right ? "LegendaDesno" : "LegendaLevo") +
                 html_escaped(dataset.field_def(f).name) + QStringLiteral("</td>"));
    }
    out.line(QStringLiteral("</tr>"));
    for (dataset.first(); !dataset.eof() && out.ok(); dataset.next()) {
        out.line(QStringLiteral("<tr>"));
        for (int f : fields) {
            const db::Field field = dataset.field(f);
            QString value;
            bool right = false;
            switch (type_class(field.type())) {
            case TypeClass::Integer:
                // Null is tested before the conversion, since a number cannot express it: a null
                // gives an empty cell while a stored 0 still shows as 0.
                value = field.is_null() ? QString() : QString::number(field.as_integer());
                right = true;
                break;
            case TypeClass::Float:
                value = field.is_null() ? QString() : float_text(field);
                right = true;
                break;
            case TypeClass::Date:
            case TypeClass::DateTime: value = date_text(field); break;
            default: value = field.as_string(); break;
            }
            // The blank's entity is chosen after the test and bypasses html_escaped, which would
            // turn its "&" into "&amp;" and show the entity as text.
            const QString cell = value.isEmpty() ? QStringLiteral("&nbsp;") : html_escaped(value);
            // The cell is joined on after arg(), so a value that contains "%1" is not taken for a
            // placeholder.
            out.line(QStringLiteral("<td class=\"%1\">").arg(right ? "VrstaDesno" : "VrstaLevo") + cell +
                     QStringLiteral("</td>"));
        }
        out.line(QStringLiteral("</tr>"));
    }
    for (const char* l : {"</Table>", "<br>", "</BODY>", "</HTML>"}) out.line(QString::fromLatin1(l));
    splash.Done();
    return out.close_and_tell(false);
}

// Two dialogs in turn, each in its own block so that the first is gone before the second opens.
// Cancelling either one ends without a file. The all-fields tick only sets the starting ticks of
// the field dialog the text writers show next.
void export_dataset_dialog(db::Dataset& dataset) {
    int format = 1;
    {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Izvoz podatkov"));
        if (!dialog) return;
        dialog->dodaj_text(QStringLiteral("Izberite format v katerega želite zapisati podatke . "));
        dialog->dodaj_text(QStringLiteral(" "));
        dialog->add_radiogroup(QStringLiteral("Format podatkov"),
                               {QStringLiteral("Prenos v CSV datoteko (podatki so ločeni s podpičji)"),
                                QStringLiteral("Prenos v ASCII datoteko (podatki so v kolonah)"),
                                QStringLiteral("Prenos v HTML datoteko (pregled z internet explorerjem)"),
                                QStringLiteral("Prenos v Excel Xls(X) datoteko")},
                               format, 1);
        if (dialog->ShowModal() == kModalCancel) return;
    }
    // The order must match the radio buttons above and the switch below: 0 CSV, 1 ASCII, 2 HTML, 3
    // Excel. A value outside 0 to 3 takes entry 1, the text file, in line with the switch's
    // default.
    static const char* const defaults[] = {"PODATKI.CSV", "PODATKI.TXT", "PODATKI.HTM", "PODATKI.XLS"};
    QString file_name;
    bool all_fields = false;
    {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Ime izhodne datoteke"));
        if (!dialog) return;
        dialog->dodaj_text(QStringLiteral("Vnesite ime datoteke, kamor naj se podatki zapišejo."));
        dialog->dodaj_text(QStringLiteral("Trenutna mapa (direktorij) programa je: ") + current_company().direktorij);
        dialog->dodaj_text(QStringLiteral(" "));
        dialog->dodaj_text(QStringLiteral("Če pri imenu datoteke ne boste nastavili tudi poti (mape),"));
        dialog->dodaj_text(QStringLiteral("se bo datoteka po izvozu nahajala v trenutni mapi programa."));
        dialog->dodaj_text(QStringLiteral(" "), 0, 0, false, false, Qt::AlignCenter);
        dialog->add_datoteka2(QStringLiteral("Ime izhodne datoteke "), file_name,
                              QString::fromLatin1(defaults[format >= 0 && format <= 3 ? format : 1]));
        dialog->add_checkbox(QStringLiteral("Označim vsa polja za prenos "), all_fields, false);
        if (dialog->ShowModal() == kModalCancel) return;
    }
    switch (format) {
    case 0: write_dataset_csv(dataset, file_name, all_fields); break;
    case 2: write_dataset_html(dataset, file_name, all_fields); break;
    case 3: write_dataset_excel(dataset, file_name, all_fields, false); break;
    default: write_dataset_ascii(dataset, file_name, all_fields); break;
    }
}

// Asks for title, captions, fields and destination in one dialog, then builds one report column
// per chosen field and prints a line per record. The columns are given the dataset itself, so it
// must stay alive and open until the report is finished.
void print_dataset_fields(db::Dataset& dataset, const QString& title) {
    const int n = dataset.field_count();
    QString report_title;
    // Sized in full before the dialog is built, so the elements handed to it are not moved by a
    // growing vector while it is open.
    std::vector<QString> captions(static_cast<size_t>(n));
    std::unique_ptr<bool[]> ticked(new bool[static_cast<size_t>(n > 0 ? n : 1)]);
    int output = -1;
    int which = 0;
    {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Tiskanje podatkov"));
        if (!dialog) return;
        dialog->add_edit(QStringLiteral("Naslov izpisa"), report_title, title);
        for (int i = 0; i < n; ++i) {
            const QString name = dataset.field_def(i).name;
            dialog->add_edit(name, captions[static_cast<size_t>(i)], name);
            dialog->add_checkbox(name, ticked[i], false);
        }
        dialog->add_izhod_ekran_grid_kopije(QStringLiteral("Kam pišem"), output, {}, {}, -1, false, true, {}, 0, true,
                                            false, true);
        dialog->add_combobox(
            QStringLiteral("Izpis za katera polja"),
            {QStringLiteral("1 - Izpis vseh izbranih polj"), QStringLiteral("2 - Izpis vseh NE-izbranih polj"),
             QStringLiteral("3 - Izpis vseh polj (ne glede na izbiro)")},
            which, 0);
        if (dialog->ShowModal() == kModalCancel) return;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Pripravljam izpis"));
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        // The splash goes before the message so that it does not stand over the box.
        splash.Done();
        show_error(QStringLiteral("Funkcija ni na voljo."));
        return;
    }
    if (!report->Init(output, false, report_title, QString(), 1, 0, 12, false)) {
        splash.Done();
        return;
    }
    for (int i = 0; i < n; ++i) {
        // which is the 0-based list position, one less than the number shown. With A ticked and B
        // not, 0 prints A, 1 prints B and 2 prints both.
        const bool take = which == 2 || (which == 1 ? !ticked[i] : ticked[i]);
        if (!take) continue;
        const db::FieldDef& def = dataset.field_def(i);
        const QString& caption = captions[static_cast<size_t>(i)];
        switch (type_class(def.type)) {
        case TypeClass::Text:
        case TypeClass::Memo: report->AddTextColumn(1, caption, def.size, nullptr, 0, &dataset, def.name); break;
        case TypeClass::Integer: report->AddIntegerColumnSimple(1, caption, 8, nullptr, 0, &dataset, def.name); break;
        case TypeClass::Float: report->AddNumberColumn(1, caption, 14, 2, nullptr, true, &dataset, def.name); break;
        case TypeClass::DateTime: report->AddDateColumn(1, caption, 10, nullptr, 0, &dataset, def.name); break;
        default: break;
        }
    }
    // PrintRecord takes no record: the columns were bound to the dataset and field name, so moving
    // the dataset is what changes the printed values. All columns have to be added before this
    // loop.
    for (dataset.first(); !dataset.eof(); dataset.next()) report->PrintRecord();
    report->EndListing();
    report->Finish();
    splash.Done();
}

// Connects the shared hooks to the two dialogs here, so it has to run before anything calls
// through them. Running it again just assigns the same functions.
void register_dataset_output() {
    dataset_output_hooks().export_dataset_dialog = [](db::Dataset& d) { export_dataset_dialog(d); };
    dataset_output_hooks().print_dataset_fields = [](db::Dataset& d, const QString& t) { print_dataset_fields(d, t); };
}

}  // namespace zeter::printing
