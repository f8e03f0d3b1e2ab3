/*
 * Adapts the general code list browse form into a chooser that cannot change data. The constructor
 * hides the editing commands; when the form is shown, the base class runs first, then the table's
 * name decides the window title and, for two tables, which columns appear and how they are
 * labelled.
 */
#include "codelists/vp_sken_sifrant.h"

#include "core/db/query.h"
#include "core/paths/oracle_names.h"

#include <QAction>
#include <QPushButton>

namespace zeter {

QString sken_sifrant_caption(const QString& table) {
    static const std::pair<const char*, const char*> captions[] = {
        {"SM", "STROŠKOVNA MESTA"},
        {"SM2", "STROŠKOVNA MESTA (SM2)"},
        {"SM3", "STROŠKOVNA MESTA (SM3)"},
        {"QU_DELAVEC", "DELAVCI (Plače)"},
        {"CUQ_DELAVEC", "DELAVCI (CuqY)"},
        {"JQ_SREDSTVO", "OSNOVNA SREDSTVA"},
        {"QO_ARTIKEL", "ARTIKLI"},
        {"QO_SKLADISCE", "SKLADIŠČA"},
        {"QO_DABL_POSL_PROSTORI", "POSLOVNI PROSTORI"},
        {"ZAVIZ", "SEZNAM PODJETIJ"},
        {"UPORABNIK_PODATKI", "UPORABNIKI"},
    };
    // The names are plain ASCII, but the captions hold letters such as Š and Č, which take two
    // bytes in UTF-8 and would be garbled if read as Latin-1.
    for (const auto& [name, caption] : captions)
        if (table == QLatin1String(name)) return QString::fromUtf8(caption);
    return {};
}

Tvf_sken_sifrant::Tvf_sken_sifrant(QWidget* parent)
    : Tvf_n_sifrant(parent, QStringLiteral("SM"), QStringLiteral("vf_sken_sifrant")) {
    for (QAction* a : {actBrisi, actNovVnos, actPopravi}) a->setVisible(false);
    for (QPushButton* b : {brisi, nov_vnos, popravi}) b->setVisible(false);
}

void Tvf_sken_sifrant::FormShow() {
    Tvf_n_sifrant::FormShow();
    // The comparisons below match bare names exactly, so a schema prefix has to go first.
    const QString table = strip_schema(table_name());
    QString caption = sken_sifrant_caption(table);
    // Without a dataset the column setup is skipped, but the title is still set.
    if (fdat() && (table == QLatin1String("ZAVIZ") || table == QLatin1String("UPORABNIK_PODATKI"))) {
        const bool zaviz = table == QLatin1String("ZAVIZ");
        for (const db::FieldDef& f : fdat()->field_defs()) {
            // Upper case here lets the case-sensitive comparisons match however the field is
            // spelled.
            const QString name = f.name.toUpper();
            const bool shown = zaviz ? (name == QLatin1String("SIFRA") || name == QLatin1String("NAZIV"))
                                     : QStringList{"NAZIV", "WIN_USER", "IME", "PRIIMEK", "NEAKTIVEN"}.contains(name);
            set_field_visible(name, shown);
        }
        if (zaviz) {
            set_field_label(QStringLiteral("SIFRA"), QStringLiteral("Podjetje"));
            set_field_label(QStringLiteral("NAZIV"), QStringLiteral("Naziv podjetja"));
        } else {
            set_field_label(QStringLiteral("WIN_USER"), QStringLiteral("WIN-USER"));
        }
        // All columns on, then the command once: it switches them off and hides the others.
        PrikazVsehStolpcev = true;
        actPrikazVsehStolpcevExecute();
    }
    // SM gives "STROŠKOVNA MESTA - IZBIRA"; a table without a caption gets the general title.
    setWindowTitle(caption.isEmpty() ? QStringLiteral("IZBIRA VNOSA") : caption + " - IZBIRA");
}

}  // namespace zeter
