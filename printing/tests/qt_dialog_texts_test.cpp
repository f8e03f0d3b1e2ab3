// Qt's own dialogs that the program opens (saving a file, printing, the page set-up, the
// print preview, the standard buttons) speak Slovenian once the translations are loaded:
// every text a dialog shows in English is compared with the same text after loading.
#include "core/ui/qt_translations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPageSize>
#include <QPrinter>
#include <QSet>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zeter {
namespace {

// Every text of the window and its children, in the order of the widget tree.
QStringList texts_of(QWidget* window) {
    QStringList out;
    // The window title is always entry 0; findChildren then walks all levels below, so two windows
    // built the same way give lists that pair up by index.
    out << window->windowTitle();
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) out << g->title();
        // All entries of a combo box count, not just the one showing, so a choice hidden in a
        // closed list is compared too.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
        for (QAction* a : w->actions()) out << a->text() << a->toolTip();
    }
    return out;
}

// The names of paper sizes ("Envelope C5", "Tabloid") and typographic units are names.
bool is_paper_or_unit_name(const QString& text) {
    // Filled once, on the first call, with the name of every page size id from 0 to LastPageSize
    // inclusive.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (int id = 0; id <= QPageSize::LastPageSize; ++id)
            out.insert(QPageSize::name(static_cast<QPageSize::PageSizeId>(id)));
        return out;
    }();
    static const QRegularExpression units(QStringLiteral("^(Pica|Didot|Cicero) \\(.*\\)$"));
    return names.contains(text) || units.match(text).hasMatch();
}

// A text a user reads as English: letters, and not a unit, size, number or file name.
bool reads_as_text(const QString& text) {
    if (is_paper_or_unit_name(text)) return false;
    // Two letters in a row make a word, so x, % or a bare number never counts.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Anchored at both ends, so the whole text has to fit one of these: A4, izpis.pdf, /tmp and
    // 210 mm drop out, while "Print on A4" stays.
    static const QRegularExpression not_words(
        QStringLiteral("^(&?PDF|A\\d|B\\d|C\\d+E?|DL[E]?|mm|cm|in|pt|Pt|Didot|Cicero|DPI|dpi|x|%|DLE|"
                       "Letter|Legal|Executive|Tabloid|Ledger|Folio|Comm10E|"
                       "A\\d+ ?\\(.*\\)|B\\d+ ?\\(.*\\)|[\\w ]*\\.(pdf|PDF|ps)|/.*|\\d.*)$"));
    // Mnemonic marks go first, so &Save is judged as Save. The copy is needed because remove()
    // changes the string in place.
    const QString t = QString(text).remove(u'&').trimmed();
    return t.contains(word) && !not_words.match(t).hasMatch();
}

class QtDialogTexts : public ::testing::Test {
protected:
    // Translations are installed for the whole application, so they are taken out even when an
    // ASSERT ends a test early.
    ~QtDialogTexts() override { remove_qt_translations(); }
    QTemporaryDir dir_;
};

TEST_F(QtDialogTexts, EveryTextOfQtsDialogsIsSlovenian) {
    ASSERT_TRUE(dir_.isValid());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath(QStringLiteral("izpis.pdf")));
    // Factories rather than finished dialogs, because each one is built anew for each language.
    // The lambdas hold the printer by reference, so it has to outlive them. The order matters too:
    // the last check picks the buttons by index 4.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        {"save", [this] {
             auto d = std::make_unique<QFileDialog>(nullptr, QString(), dir_.path());
             // A native dialog has no Qt child widgets for texts_of to read.
             d->setOption(QFileDialog::DontUseNativeDialog);
             d->setAcceptMode(QFileDialog::AcceptSave);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"print", [&printer] { return std::unique_ptr<QWidget>(std::make_unique<QPrintDialog>(&printer)); }},
        {"page", [&printer] { return std::unique_ptr<QWidget>(std::make_unique<QPageSetupDialog>(&printer)); }},
        {"preview", [&printer] { return std::unique_ptr<QWidget>(std::make_unique<QPrintPreviewDialog>(&printer)); }},
        {"buttons", [] {
             auto box = std::make_unique<QMessageBox>();
             box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No |
                                     QMessageBox::Save | QMessageBox::Close | QMessageBox::Discard |
                                     QMessageBox::Apply | QMessageBox::Abort | QMessageBox::Retry |
                                     QMessageBox::Ignore | QMessageBox::Help);
             return std::unique_ptr<QWidget>(std::move(box));
         }},
    };
    auto shown_texts = [](const std::function<std::unique_ptr<QWidget>()>& make) {
        std::unique_ptr<QWidget> w = make();
        w->show();
        // Lets the shown dialog work through its pending events before its texts are read.
        QCoreApplication::processEvents();
        QStringList texts = texts_of(w.get());
        w->hide();
        return texts;
    };

    // The baseline has to be English even if something installed translations earlier.
    remove_qt_translations();
    std::vector<QStringList> english;
    for (const auto& [name, make] : dialogs) english.push_back(shown_texts(make));

    ASSERT_TRUE(install_qt_translations()) << "Qt's Slovenian catalogue (qt6-translations-l10n) is missing";
    QStringList untranslated;
    int compared = 0;
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        const QStringList slovenian = shown_texts(dialogs[i].second);
        // Entries are paired by index, so a different length would compare unrelated texts or run
        // past the end; the test stops here instead.
        ASSERT_EQ(slovenian.size(), english[i].size()) << dialogs[i].first;
        for (int k = 0; k < slovenian.size(); ++k) {
            // The English text decides: A4 is the same in both languages and would otherwise look
            // untranslated.
            if (!reads_as_text(english[i][k])) continue;
            ++compared;
            if (slovenian[k] == english[i][k]) untranslated << QString::fromLatin1(dialogs[i].first) + ": " + english[i][k];
        }
    }
    // An empty list of untranslated texts proves nothing if the filter let nearly nothing through,
    // so at least 40 pairs must have been compared.
    EXPECT_GE(compared, 40);
    untranslated.removeDuplicates();
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(QStringLiteral("\n")).toStdString();

    // Removed again, Qt speaks English: the comparison above saw the translations' work.
    remove_qt_translations();
    EXPECT_EQ(shown_texts(dialogs[4].second), english[4]);
}

TEST_F(QtDialogTexts, OurTextsStandInWithoutQtsCatalogue) {
    EXPECT_FALSE(install_qt_translations(dir_.path())) << "no catalogue in an empty folder";
    // The standard buttons still say it in Slovenian, from our own texts.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    // The match is exact, so a text with a mnemonic mark, such as &Prekliči, would fail here.
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Prekliči"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Shrani"));
}

}  // namespace
}  // namespace zeter
