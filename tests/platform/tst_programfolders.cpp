/*
 * Tests how the program picks its settings and state folders. ChooseProgramFolders decides from a
 * description of the executable folder and the environment. SetProgramFolders applies that choice
 * to process-wide globals and creates any per-user folders. The table cases run the choice alone,
 * while the other three run SetProgramFolders on real temporary folders. The environment variables
 * and the three globals are saved when the test object is built and restored after every test.
 */
#include "savedenv.h"

#include "common/globals.h"
#include "platform/programfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestProgramFolders : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void choice_data();
    void choice();
    void writableExeFolderKeepsEverything();
    void unusableExeFolderCreatesPrivateXdgFolders();
    void installedTreeUsesXdgFoldersThoughWritable();

private:
    const SavedEnv m_config{"XDG_CONFIG_HOME"};
    const SavedEnv m_state{"XDG_STATE_HOME"};
    const SavedEnv m_home{"HOME"};
    // Values the globals held before any test ran, which cleanup writes back.
    const QString m_exeDir = ExeDir;
    const QString m_settingsDir = SettingsDir;
    const bool m_perUser = SettingsPerUser;
};

void TestProgramFolders::cleanup()
{
    m_config.restore();
    m_state.restore();
    m_home.restore();
    ExeDir = m_exeDir;
    SettingsDir = m_settingsDir;
    SettingsPerUser = m_perUser;
}

void TestProgramFolders::choice_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("holdsIni");
    QTest::addColumn<QString>("xdgConfig");
    QTest::addColumn<QString>("xdgState");
    QTest::addColumn<QString>("settingsDir");
    QTest::addColumn<QString>("stateDir");

    const QString exe = "/opt/rumbla";
    // Columns: installed tree, exe folder writable, Rumbla.ini present, XDG_CONFIG_HOME,
    // XDG_STATE_HOME, then the expected settings and state folders. A writable exe folder that is
    // not installed, or a read-only one already holding Rumbla.ini, keeps both folders in the exe
    // folder.
    QTest::newRow("writable exe folder") << false << true << false << "/x/conf" << "/x/state" << exe << exe;
    QTest::newRow("writable exe folder with Rumbla.ini") << false << true << true << "" << "" << exe << exe;
    QTest::newRow("read-only exe folder with Rumbla.ini") << false << false << true << "/x/conf" << "/x/state" << exe << exe;
    // Otherwise each XDG variable that is absolute gets Rumbla appended; unset or relative ones
    // fall back to HOME/.config and HOME/.local/state.
    QTest::newRow("read-only, XDG set") << false << false << false << "/x/conf" << "/x/state"
                                        << "/x/conf/Rumbla" << "/x/state/Rumbla";
    QTest::newRow("read-only, XDG unset") << false << false << false << "" << ""
                                          << "/home/u/.config/Rumbla" << "/home/u/.local/state/Rumbla";
    QTest::newRow("read-only, XDG relative is ignored") << false << false << false << "conf" << "./state"
                                                        << "/home/u/.config/Rumbla" << "/home/u/.local/state/Rumbla";
    // Trailing and doubled separators are cleaned, so "/x//state/" gives /x/state/Rumbla.
    QTest::newRow("read-only, XDG with trailing separator") << false << false << false << "/x/conf/" << "/x//state/"
                                                            << "/x/conf/Rumbla" << "/x/state/Rumbla";
    // An installed tree uses the XDG folders even when writable, and even with Rumbla.ini beside
    // it.
    QTest::newRow("installed, writable (root)") << true << true << false << "/x/conf" << "/x/state"
                                                << "/x/conf/Rumbla" << "/x/state/Rumbla";
    QTest::newRow("installed with Rumbla.ini beside") << true << true << true << "" << ""
                                                      << "/home/u/.config/Rumbla" << "/home/u/.local/state/Rumbla";
    // Each variable falls back on its own.
    QTest::newRow("read-only, only one XDG variable") << false << false << false << "" << "/x/state"
                                                      << "/home/u/.config/Rumbla" << "/x/state/Rumbla";
}

void TestProgramFolders::choice()
{
    QFETCH(bool, installed);
    QFETCH(bool, writable);
    QFETCH(bool, holdsIni);
    QFETCH(QString, xdgConfig);
    QFETCH(QString, xdgState);
    QFETCH(QString, settingsDir);
    QFETCH(QString, stateDir);

    const ProgramFolders folders =
        ChooseProgramFolders({"/opt/rumbla", installed, writable, holdsIni, "/home/u", xdgConfig, xdgState});
    QCOMPARE(folders.settingsDir, settingsDir);
    QCOMPARE(folders.stateDir, stateDir);
    // perUser must be true exactly when settings leave the exe folder.
    QCOMPARE(folders.perUser, settingsDir != QLatin1String("/opt/rumbla"));
}

void TestProgramFolders::writableExeFolderKeepsEverything()
{
    QTemporaryDir exe;
    QTemporaryDir xdg;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath("conf")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(xdg.filePath("state")));

    SetProgramFolders(exe.path());
    QCOMPARE(ExeDir, exe.path());
    QCOMPARE(SettingsPath("Rumbla.ini"), exe.filePath("Rumbla.ini"));
    QVERIFY(!SettingsPerUser);
    // Keeping the exe folder creates neither XDG folder.
    QVERIFY(!QFileInfo::exists(xdg.filePath("conf")));
    QVERIFY(!QFileInfo::exists(xdg.filePath("state")));
}

// Tests run as root, who may write anywhere: an exe folder that does not exist stands for
// one the user cannot write.
void TestProgramFolders::unusableExeFolderCreatesPrivateXdgFolders()
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    // A state path two levels deep that does not exist yet, so missing parent folders must be
    // created too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath("st/deep")));

    SetProgramFolders(home.filePath("missing-exe-folder"));
    QCOMPARE(SettingsPath("Rumbla.ini"), home.filePath(".config/Rumbla/Rumbla.ini"));
    QCOMPARE(ExePath("RumblaError.log"), home.filePath("st/deep/Rumbla/RumblaError.log"));
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const char *created : {".config", ".config/Rumbla", "st", "st/deep", "st/deep/Rumbla"}) {
        const QFileInfo dir(home.filePath(created));
        QVERIFY2(dir.isDir(), created);
        // Each created folder must give its owner full rights and nothing to group or others. The
        // User bits are masked out because Qt reports them for the current user alongside the
        // owner bits.
        QCOMPARE(dir.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), owner);
    }
}

void TestProgramFolders::installedTreeUsesXdgFoldersThoughWritable()
{
    QTemporaryDir prefix;
    // A share/metainfo file for the program beside bin is what marks this tree as installed.
    QVERIFY(QDir(prefix.path()).mkpath("bin") && QDir(prefix.path()).mkpath("share/metainfo"));
    QFile metainfo(prefix.filePath("share/metainfo/org.rumbla.relay.metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::WriteOnly));
    metainfo.close();
    QTemporaryDir xdg;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath("conf")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(xdg.filePath("state")));

    SetProgramFolders(prefix.filePath("bin"));
    QCOMPARE(SettingsPath("Rumbla.ini"), xdg.filePath("conf/Rumbla/Rumbla.ini"));
    // ExeDir itself moves to the per-user state folder.
    QCOMPARE(ExeDir, xdg.filePath("state/Rumbla"));
    // The settings folder left the exe folder, so settings are per user.
    QVERIFY(SettingsPerUser);
}

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "tst_programfolders.moc"
