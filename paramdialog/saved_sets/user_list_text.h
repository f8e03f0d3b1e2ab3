#pragma once
// The users of a saved parameter set are kept in one text column as "[u1][u2]...". This
// is the one place that writes, reads and searches that text, so a name can never break
// the brackets apart or slip wildcards into the search.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// Whether a user name may stand in the list: not empty and without "[" or "]".
bool is_valid_set_user(const QString& name);

// "[" + name + "]" for every name, in list order; nullopt (and the offending name in
// `bad_name`) when a name is not valid. An empty list gives an empty text.
std::optional<QString> build_user_list_text(const QStringList& names, QString* bad_name = nullptr);

// The names of a stored text, in order; nullopt for a text that is not a sequence of
// bracketed names (text outside the brackets, an empty or unclosed name).
std::optional<QStringList> parse_user_list_text(const QString& text);

// The pattern for "UPORABNIKI LIKE ? ESCAPE '\'" that finds the user's own entry;
// nullopt for a name that cannot be in a list.
std::optional<QString> user_list_like_pattern(const QString& name);

}  // namespace zeter
