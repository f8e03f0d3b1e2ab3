/*
 * Keeps a sorted key list with one mark per key and converts the marks to a selection text and
 * back. set_keys has to come first: it sorts the keys, builds the index from key to position and
 * clears the marks, and all other work is done on positions. Because a range means "all positions
 * between two keys", read and text depend on the same sort order. Within a text, tokens act from
 * left to right, each one overwriting the marks of those before it.
 */
#include "codelists/selection_text.h"

#include <algorithm>

namespace zeter {

namespace {

// A text that is no number counts as 0, so such keys sort together with a real 0.
qint64 key_number(const QString& key) {
    bool ok = false;
    const qint64 n = key.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// A single dot belongs to the key, so "1.2" is read as one key; only two dots in a row end it.
bool is_stop(const QString& text, qsizetype at) {
    const QChar c = text[at];
    if (c == u'+' || c == u',' || c == u'-') return true;
    return c == u'.' && at + 1 < text.size() && text[at + 1] == u'.';
}

QString collect(const QString& text, qsizetype& at) {
    const qsizetype from = at;
    while (at < text.size() && !is_stop(text, at)) ++at;
    return text.mid(from, at - from);
}

}  // namespace

// Different keys never compare as equal, even when number or locale sees no difference: "07" sorts
// before "7" by the plain text comparison.
bool selection_key_less(const QString& a, const QString& b, bool numeric) {
    if (numeric) {
        const qint64 x = key_number(a), y = key_number(b);
        if (x != y) return x < y;
        return a < b;  // texts that are no number (0) keep one order among themselves
    }
    const int c = QString::localeAwareCompare(a, b);
    if (c != 0) return c < 0;
    return a < b;
}

// A key "A-1", for example, would be read back as "mark A, unmark 1".
bool selection_key_nameable(const QString& key) {
    return !key.isEmpty() && !key.contains(u'+') && !key.contains(u'-') && !key.contains(u',') &&
           !key.contains(QLatin1String("..")) && !key.contains(u' ') && !key.contains(u'\r') && !key.contains(u'\n');
}

void SelectionMarks::set_keys(const QStringList& keys, bool numeric) {
    numeric_ = numeric;
    keys_ = keys;
    if (numeric) {
        // selection_key_less with each number read once.
        std::vector<std::pair<qint64, QString>> by_number;
        by_number.reserve(static_cast<std::size_t>(keys_.size()));
        for (const QString& k : keys_) by_number.emplace_back(key_number(k), k);
        // Pairs compare by number first and by text second, the same order selection_key_less
        // gives.
        std::sort(by_number.begin(), by_number.end());
        for (int i = 0; i < keys_.size(); ++i) keys_[i] = std::move(by_number[static_cast<std::size_t>(i)].second);
    } else {
        std::sort(keys_.begin(), keys_.end(),
                  [](const QString& a, const QString& b) { return selection_key_less(a, b, false); });
    }
    index_.clear();
    index_.reserve(keys_.size());
    for (int i = 0; i < keys_.size(); ++i) index_.insert(keys_[i], i);
    marks_.assign(static_cast<std::size_t>(keys_.size()), 0);
}

bool SelectionMarks::marked(const QString& key) const {
    const int i = index_of(key);
    // The overload by position does no range check, so an unknown key (-1) must stop here.
    return i >= 0 && marked(i);
}

void SelectionMarks::set_marked(const QString& key, bool on) {
    const int i = index_of(key);
    if (i >= 0) set_marked(i, on);
}

void SelectionMarks::clear_marks() { std::fill(marks_.begin(), marks_.end(), 0); }

int SelectionMarks::marked_count() const {
    return static_cast<int>(std::count(marks_.begin(), marks_.end(), 1));
}

void SelectionMarks::read(const QString& text_in, bool remove_blanks) {
    clear_marks();
    if (keys_.isEmpty()) return;
    QString text = text_in.trimmed();
    text.replace(QLatin1String("\r\n"), QLatin1String(","));
    text.replace(u'\n', u',');
    text.replace(u'\r', u',');
    if (remove_blanks) text.remove(u' ');
    qsizetype at = 0;
    // Every round uses up a sign, some key text or a "..", so the loop ends on malformed text too.
    while (at < text.size()) {
        QChar sign;
        if (text[at] == u'+' || text[at] == u'-' || text[at] == u',') sign = text[at++];
        const QString start = collect(text, at);
        QString end = start;
        if (at + 1 < text.size() && text[at] == u'.' && text[at + 1] == u'.') {
            at += 2;
            end = collect(text, at);
        }
        if (start.isEmpty()) continue;
        // A missing end, as in "5..", is an empty key and normally not in the index, so the token
        // is skipped.
        const int from = index_of(start), to = index_of(end);
        if (from < 0 || to < 0 || to < from) continue;
        // Only "-" clears; no sign, "+" and "," all mark. With keys 1 to 9, "1..9-4" marks nine
        // and then clears 4, whereas "-4,1..9" leaves 4 marked.
        const char mark = sign == u'-' ? 0 : 1;
        std::fill(marks_.begin() + from, marks_.begin() + to + 1, mark);
    }
}

QString SelectionMarks::text(bool nastej_vse, bool konto) const {
    int first = -1, last = -1;
    for (int i = 0; i < keys_.size(); ++i) {
        if (!marked(i)) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return {};
    if (nastej_vse) {
        QStringList all;
        for (int i = first; i <= last; ++i)
            if (marked(i)) all << keys_[i];
        return all.join(u',');
    }
    struct Run {
        int from, to;
    };
    // Runs are stretches of marked positions, both ends included; gaps holds the first two
    // unmarked positions, while gap_count goes on counting.
    std::vector<Run> runs;
    std::vector<int> gaps;
    int gap_count = 0;
    int run_from = -1, run_to = -1;
    for (int i = first; i <= last; ++i) {
        if (marked(i)) {
            if (run_from < 0) run_from = i;
            run_to = i;
            continue;
        }
        // With konto and the keys 1200, 121, 1210, an unmarked 121 is passed over and the text
        // becomes "1200..1210".
        if (konto && keys_[i].size() <= 3) continue;
        if (run_from >= 0) runs.push_back({run_from, run_to});
        run_from = -1;
        ++gap_count;
        if (gaps.size() < 2) gaps.push_back(i);
    }
    if (run_from >= 0) runs.push_back({run_from, run_to});
    // "a." + ".." + "b" or "a" + ".." + ".b" would read as other codes: such a range is
    // written key by key.
    auto range_ok = [this](int from, int to) {
        return !keys_[from].endsWith(u'.') && !keys_[to].startsWith(u'.');
    };
    // Up to two gaps are subtracted from the full span. With keys 1 to 9 and 3, 5, 7 unmarked
    // there are three gaps, so the runs are listed instead: "1..2,4,6,8..9".
    if (gap_count <= 2 && (first == last || range_ok(first, last))) {
        const QString span = first == last ? keys_[first] : keys_[first] + ".." + keys_[last];
        if (gap_count == 0) return span;
        if (gap_count == 1) return span + "-" + keys_[gaps[0]];
        return span + "-" + keys_[gaps[0]] + "-" + keys_[gaps[1]];
    }
    QStringList parts;
    for (const Run& r : runs) {
        if (r.from == r.to) {
            parts << keys_[r.from];
        } else if (range_ok(r.from, r.to)) {
            parts << keys_[r.from] + ".." + keys_[r.to];
        } else {
            // The mark is tested again because under konto a run may contain unmarked short keys.
            for (int i = r.from; i <= r.to; ++i)
                if (marked(i)) parts << keys_[i];
        }
    }
    return parts.join(u',');
}

QStringList SelectionMarks::unnameable_marked() const {
    QStringList out;
    for (int i = 0; i < keys_.size(); ++i)
        if (marked(i) && !selection_key_nameable(keys_[i])) out << keys_[i];
    return out;
}

QString shown_selection_text(const QString& text) {
    return text.size() > 5120 ? text.left(5120) + " ... " : text;
}

}  // namespace zeter
