/*
 * Makes databases that the installed server refuses to open but whose data can still be backed up.
 * The header gets an older structure number, while a full copy stays in pristine_ under a name
 * derived from the path. The gbak script derives the same name and backs up that copy. SetUp has
 * to run first, as it sets pristine_.
 */
#include "old_server_fixture.h"

#include "backup_fixture.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>

namespace zeter::test {

namespace {

void put_word(QByteArray& page, int offset, quint16 value) {
    page[offset] = char(value & 0xFF);
    page[offset + 1] = char(value >> 8);
}

}  // namespace

void set_structure(const QString& file, int major, int minor) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray page = f.read(128);
    ASSERT_EQ(page.size(), 128);
    // For major 11 the word is 0x800B, stored low byte first as 0B 80.
    put_word(page, 18, quint16(0x8000 | major));
    put_word(page, major >= 12 ? 64 : 62, quint16(minor));
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(page), 128);
}

void OldServerFixture::SetUp() {
    RegisterFixture::SetUp();
    pristine_ = aside_.path() + "/izvirne/";
    ASSERT_TRUE(QDir().mkpath(pristine_));
}

void OldServerFixture::make_old_database(const QString& path, int rows, int major, int minor) {
    QFile::remove(path);
    make_database(path, rows);
    // "/a/x.fdb" becomes "_a_x.fdb". The script's tr must map names the same way or it finds no
    // copy.
    const QString copy = pristine_ + QString(path).replace(u'/', u'_');
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(path, copy));
    set_structure(path, major, minor);
}

void OldServerFixture::install_old_gbak(const QString& after_backup) {
    const QString tools = aside_.path() + "/stari_fb/bin";
    ASSERT_TRUE(QDir().mkpath(tools));
    QFile::link("/usr/bin/gfix", tools + "/gfix");
    QFile gbak(tools + "/gbak");
    ASSERT_TRUE(gbak.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // $3 is the database and $4 the backup file. Anything but -b exits with 9, so a restore cannot
    // pass through here.
    gbak.write(("#!/bin/sh\n"
                "case \"$1\" in\n"
                "-b) /usr/bin/gbak -b -v \"" + pristine_ + "$(printf %s \"$3\" | tr / _)\" \"$4\" || exit $?; " +
                (after_backup.isEmpty() ? QString(":") : after_backup) + " ;;\n"
                "*) echo 'samo arhiv' >&2; exit 9 ;;\n"
                "esac\n")
                   .toUtf8());
    gbak.close();
    gbak.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The configured folder may hold the tools in its "bin" subfolder.
    ASSERT_TRUE(write_setting("Firebird", "MapaOrodij_2_5", aside_.path() + "/stari_fb", RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), 1));
}

}  // namespace zeter::test
