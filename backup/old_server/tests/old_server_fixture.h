#pragma once
// A demo data folder with databases of an older on-disk structure: real Firebird 3
// databases whose header page is rewritten to say Firebird 2.x, each with an untouched
// copy kept aside, and an "old server" tools folder whose gbak backs up that copy with the
// real gbak, so that the restore into the installed server runs for real.

#include "register_fixture.h"

#include <QString>
#include <QTemporaryDir>

namespace zeter::test {

// Rewrites the on-disk structure of the file's header page.
void set_structure(const QString& file, int major, int minor);

class OldServerFixture : public RegisterFixture {
protected:
    void SetUp() override;

    // Table T of `rows` rows at the path, its header page saying major.minor.
    void make_old_database(const QString& path, int rows, int major = 11, int minor = 2);
    // The old server's tools folder; `after_backup` runs after a successful backup ($4 the
    // backup file). The restore of the installed server is its real gbak.
    void install_old_gbak(const QString& after_backup = {});

    QTemporaryDir aside_;  // outside the data folder: the copies and the old server
    QString pristine_;     // the untouched copies
};

}  // namespace zeter::test
