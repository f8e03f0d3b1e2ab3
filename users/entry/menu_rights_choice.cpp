/*
 * Turns the text of a rights field into ticks over the list from known_menu_rights and back into
 * text. choose_menu_rights splits the text at line feeds, named_menu_rights marks the rights it
 * finds, the dialog lets the user change the marks, and lines_with_menu_rights writes the result.
 * The ticks and the dialog items share the index of the known list, so their order must stay the
 * same.
 */
#include "users/entry/menu_rights_choice.h"

#include "core/state/menu_rights.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace zeter {

namespace {

// Gives the position in the known list, or -1, which callers test before using it as an index.
int known_index(const QString& line) {
    const QString t = line.trimmed();
    const std::vector<MenuRight>& rights = known_menu_rights();
    for (std::size_t i = 0; i < rights.size(); ++i)
        if (t.compare(rights[i].token, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QString item_text(const MenuRight& r) { return r.token + QStringLiteral("  ") + r.description; }

}  // namespace

std::vector<bool> named_menu_rights(const QStringList& lines) {
    std::vector<bool> named(known_menu_rights().size(), false);
    for (const QString& line : lines)
        if (const int i = known_index(line); i >= 0) named[static_cast<std::size_t>(i)] = true;
    return named;
}

// A known right whose tick is gone is dropped here: lines "abc" and A, with only B ticked, give
// "abc", B. Lines carried over are trimmed and blank ones vanish.
QStringList lines_with_menu_rights(const QStringList& lines, const std::vector<bool>& ticked) {
    QStringList out;
    for (const QString& line : lines)
        if (known_index(line) < 0 && !line.trimmed().isEmpty()) out << line.trimmed();
    const std::vector<MenuRight>& rights = known_menu_rights();
    for (std::size_t i = 0; i < rights.size() && i < ticked.size(); ++i)
        if (ticked[i]) out << rights[i].token;
    return out;
}

bool choose_menu_rights(QString& text) {
    const QStringList lines = text.split(u'\n');
    std::vector<bool> ticks = named_menu_rights(lines);
    QStringList items;
    const QFontMetrics fm(QApplication::font());
    // Wide enough for the longest caption plus four font heights, and at least 300.
    int width = 300;
    for (const MenuRight& r : known_menu_rights()) {
        items << item_text(r);
        width = std::max(width, fm.horizontalAdvance(items.back()) + 4 * fm.height());
    }
    paramdialog::TForm_ekran d(QApplication::activeModalWidget(), QStringLiteral("Izbira pravic (Menuji)"));
    d.dodaj_text(QString::fromUtf8("Označene pravice se vpišejo v polje \"Menuji\", vsaka v svojo vrstico."));
    d.dodaj_text(QString::fromUtf8("Druge vrstice polja ostanejo, kot so vpisane."));
    d.add_checklistbox(QStringLiteral("Pravice"), items, ticks, width, (int(items.size()) + 2) * fm.height() * 3 / 2,
                       true);
    if (d.ShowModal() == paramdialog::kPrekini) return false;
    text = lines_with_menu_rights(lines, ticks).join(u'\n');
    return true;
}

ime_proc_f1 menu_rights_f1() {
    return [](QVariant& value, int&) {
        QString text = value.toString();
        if (choose_menu_rights(text)) value = text;
    };
}

}  // namespace zeter
