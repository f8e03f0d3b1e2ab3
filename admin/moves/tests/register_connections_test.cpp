// The connections to the register databases by kind, and folder sizes with and without
// subfolders, on a demo data folder.
#include "admin/register/tests/register_fixture.h"

#include "admin/attachments/attachment_list.h"
#include "admin/files/company_sizes.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/startup/company_databases.h"

#include <QDir>
#include <QFile>

namespace zeter {
namespace {

class RegisterConnectionsTest : public test::RegisterFixture {};

// One connection to skupna.fdb, made with a company request that names only the file, is what the
// kinds are checked against. S, X, s and * expect one row and F and f none, so the letter case of
// the kind makes no difference.
TEST_F(RegisterConnectionsTest, EveryKindButFListsTheSharedDatabase) {
    db::Connection other("DRUGI_PROGRAM");
    CompanyDatabaseRequest r;
    r.file_name = "skupna.fdb";
    open_company_database(other, r);
    // Stays open to the end of the test, so each kind is asked while the shared database is in
    // use.
    other.open();
    struct Case {
        char kind;
        int rows;
    };
    for (const Case c : {Case{'S', 1}, Case{'X', 1}, Case{'s', 1}, Case{'*', 1}, Case{'F', 0}, Case{'f', 0}}) {
        memdata::MemDataset list;
        // The list is new for each kind, so its record count cannot include rows of the kind
        // before.
        const AttachmentSummary s = collect_register_db_attachments(QChar(c.kind), list);
        EXPECT_EQ(s.rows, c.rows) << c.kind;
        EXPECT_EQ(list.record_count(), c.rows) << c.kind;
        EXPECT_TRUE(s.unchecked.isEmpty()) << c.kind;
    }
}

TEST_F(RegisterConnectionsTest, FolderSizeCountsSubfoldersOnlyWhenAskedAndNoLinks) {
    const QString top = folder() + "velikost";
    ASSERT_TRUE(QDir().mkpath(top + "/pod"));
    EXPECT_EQ(folder_size(top + "/pod", false), 0);
    EXPECT_EQ(folder_size(top + "/pod", true), 0);
    QFile f(top + "/pod/izpis.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'x'));
    f.close();
    EXPECT_EQ(folder_size(top, false), 0);
    // The 1000 bytes lie one level down in pod, so they count only with subfolders.
    EXPECT_EQ(folder_size(top, true), 1000);
    // A link to the file and one to a big folder add nothing.
    ASSERT_TRUE(QFile::link(top + "/pod/izpis.txt", top + "/povezava.txt"));
    // This link leads back to a folder that contains velikost itself; following it would count the
    // same files again.
    ASSERT_TRUE(QFile::link(folder(), top + "/pod/vse"));
    EXPECT_EQ(folder_size(top, false), 0);
    EXPECT_EQ(folder_size(top, true), 1000);
    // A folder that does not exist has size 0.
    EXPECT_EQ(folder_size(top + "/ni", true), 0);
}

}  // namespace
}  // namespace zeter
