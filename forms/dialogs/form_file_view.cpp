/*
 * Shows a text file in a viewer and can print it. The first show scrolls to a requested line or to
 * the end, which is worked out from the document, so the file has to be loaded into buf before
 * that. Printing asks for an output and a font choice in a dialog, then passes the lines of the
 * file, found by its name and not taken from the view, to a report object.
 */
#include "forms/dialogs/form_file_view.h"

#include "core/ui/qt/center_form.h"
#include "forms/dialogs/file_viewer.h"
#include "forms/keys/key_preview.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "forms/keys/vc_key.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zeter {

Tform_file_view::Tform_file_view(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("form_file_view"));
    setWindowTitle(QStringLiteral("Pregled napak"));
    buf = new TVFileViewer(this);
    b_tiskaj = new QPushButton(QStringLiteral("Tiskaj"), this);
    b_tiskaj->setObjectName(QStringLiteral("b_tiskaj"));
    b_proc = new QPushButton(this);
    b_proc->setObjectName(QStringLiteral("b_proc"));
    b_proc->setVisible(false);
    konec = new QPushButton(QStringLiteral("Konec"), this);
    konec->setObjectName(QStringLiteral("konec"));
    for (QPushButton* b : {b_tiskaj, b_proc, konec})
        b->setAutoDefault(false);
    // Printing needs the parameter dialog and the report engine.
    b_tiskaj->setVisible(param_dialog_available() && report_object_available());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_tiskaj);
    buttons->addWidget(b_proc);
    buttons->addStretch();
    buttons->addWidget(konec);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buf, 1);
    layout->addLayout(buttons);
    resize(640, 480);

    vc_key = new Tvc_key(this);
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        konec->click();
    });
    vc_key->SetKeyEvent(vk::F5, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        // isVisibleTo tells whether the button shows when the form does, so F5 does nothing where
        // printing is not available.
        if (b_tiskaj->isVisibleTo(this))
            b_tiskaj->click();
    });
    new KeyPreview(this, [this](quint16& key, Qt::KeyboardModifiers shift) { vc_key->KeyDownCheck(this, key, shift); });

    connect(b_tiskaj, &QPushButton::clicked, this, [this] { tiskaj(); });
    connect(b_proc, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button shown without a procedure is simply
        // without effect.
        if (shr_ime_procedure1)
            shr_ime_procedure1();
    });
    connect(konec, &QPushButton::clicked, this, &QDialog::reject);
}

void Tform_file_view::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at the first show alone; a later show keeps the place and the scroll position the user
    // left.
    if (!event->spontaneous() && !centred_) {
        centred_ = true;
        center_form(this, true, true);
        // Laid out now, the view scrolls to where it opens.
        QTextCursor cursor = buf->textCursor();
        const QTextBlock block = buf->document()->findBlockByNumber(first_line_ - 1);
        if (first_line_ > 0 && block.isValid()) {
            cursor.setPosition(block.position());
            buf->setTextCursor(cursor);
            // Comes after setTextCursor, which scrolls just far enough to show the caret; the
            // scroll value here puts the line at the top, taking one scroll step as one line.
            buf->verticalScrollBar()->setValue(block.blockNumber());
        } else {
            buf->moveCursor(QTextCursor::End);
            buf->ensureCursorVisible();
        }
    }
}

void Tform_file_view::tiskaj() {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Izpis na tiskalnik"));
    if (!dialog)
        return;
    // Every output value names an output; 0 (+ copies) is the screen preview.
    int izhod = -1;
    bool fiksna = false;
    dialog->add_izhod(QStringLiteral("Kam pišem"), izhod);
    dialog->add_checkbox(QStringLiteral("Pisava s fiksno širino znakov"), fiksna, false);
    if (dialog->ShowModal() == kModalCancel)
        return;
    std::unique_ptr<PForm> report = create_report_object();
    // A report that cannot be created or initialised ends the printing here, before a line is
    // sent; EndListing and Finish follow only a successful Init.
    if (!report || !report->Init(izhod, 12, naziv_izpisa, QString(), fiksna))
        return;
    for (const QString& line : read_text_lines(buf->FFileName))
        report->PrintLeftLine(line);
    report->EndListing();
    report->Finish();
}

}  // namespace zeter
