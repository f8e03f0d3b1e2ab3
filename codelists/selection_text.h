#pragma once
// The selection text of the multi-record picker: which records of a list are marked,
// written as one compact text ("1,4,7", "1..9-4", "1..8-3-6") and read back from it.
// Keys are kept in one order (numeric for integer key fields, the locale's text order
// otherwise), which both reading and writing use, so a text always reads back as the
// marks it came from.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

// The one key order: true when a sorts before b.
bool selection_key_less(const QString& a, const QString& b, bool numeric);

// Whether a selection text can name the key: not empty and without "+", "-", ",", ".."
// or blanks (the separators, and blanks are removed when a text is read).
bool selection_key_nameable(const QString& key);

class SelectionMarks {
public:
    // The list's keys (each once); they are sorted into the key order and all unmarked.
    void set_keys(const QStringList& keys, bool numeric);
    const QStringList& keys() const { return keys_; }
    bool numeric() const { return numeric_; }
    int size() const { return static_cast<int>(keys_.size()); }
    int index_of(const QString& key) const { return index_.value(key, -1); }

    bool marked(int index) const { return marks_[static_cast<std::size_t>(index)] != 0; }
    bool marked(const QString& key) const;
    void set_marked(int index, bool on) { marks_[static_cast<std::size_t>(index)] = on ? 1 : 0; }
    void set_marked(const QString& key, bool on);
    void clear_marks();
    int marked_count() const;

    // NastaviIzbiro: the marks a text names, over cleared marks. CR LF (and a lone line
    // break) separate like ","; remove_blanks drops every blank first. Tokens that name
    // no key, or whose end lies before the start, change nothing.
    void read(const QString& text, bool remove_blanks);
    // preracunaj: the text of the marks; nastej_vse lists every marked key. konto: the
    // accounts rule (unmarked keys of up to three characters inside the span neither
    // end a run nor count as gaps).
    QString text(bool nastej_vse, bool konto) const;
    // The marked keys a text cannot name.
    QStringList unnameable_marked() const;

private:
    QStringList keys_;
    QHash<QString, int> index_;
    std::vector<char> marks_;
    bool numeric_ = false;
};

// The memo's form of a long text: its first 5120 characters and " ... ".
QString shown_selection_text(const QString& text);

}  // namespace zeter
