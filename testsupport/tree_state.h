#pragma once
// Everything under a folder as lstat shows it, to compare before and after a run that
// must leave the folder as it was.

#include <QString>

#include <map>

namespace zeter::test {

// Each path under root (root itself included): its mode, owner and group, and the SHA-256
// of a file's bytes or a link's target.
std::map<QString, QString> tree_state(const QString& root);

}  // namespace zeter::test
