/*
 * Tests how the host picks its language, keeps it in one small file under the home folder, and
 * switches it while running. Tests that touch the language file point HOME at a temporary folder
 * through HomeEnv, put some entry at the file's path, then call FileHostLangStore directly or read
 * the providers of a ProviderContainer built by containerWithPlatform. The later tests put links,
 * FIFOs, devices and oversized files at that path and check that loading and saving still return
 * promptly. The environment is shared by the whole process, so each HomeEnv has to end before the
 * next one is set up.
 */
#include <support/test_support.h>

#include <testvale_host/core/providers.h>

#include <testvale_host/core/small_file.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTest>

using namespace testvale;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Sets HOME and USERPROFILE for one test and puts them back afterwards.
struct HomeEnv {
    // Empty means the variable was not set at all, so the destructor removes it again instead of
    // leaving it set to an empty string.
    std::optional<QByteArray> home, profile;
    HomeEnv(std::optional<QString> newHome, std::optional<QString> newProfile)
    {
        if (qEnvironmentVariableIsSet("HOME"))
            home = qgetenv("HOME");
        if (qEnvironmentVariableIsSet("USERPROFILE"))
            profile = qgetenv("USERPROFILE");
        set("HOME", newHome);
        set("USERPROFILE", newProfile);
    }
    ~HomeEnv()
    {
        restore("HOME", home);
        restore("USERPROFILE", profile);
    }
    // No value removes the variable, which is how a test acts out a machine without a home folder.
    static void set(const char *name, const std::optional<QString> &v)
    {
        if (v)
            qputenv(name, v->toUtf8());
        else
            qunsetenv(name);
    }
    static void restore(const char *name, const std::optional<QByteArray> &v)
    {
        if (v)
            qputenv(name, *v);
        else
            qunsetenv(name);
    }
};

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// runs on. The file is closed, and its bytes flushed, when f goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array, so compare the result
// with non-empty content if the file must exist.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the platform's locale with a fixed one, so that results do not depend on the machine
// the tests run on. The caller's own overrides come first in the list and the locale is added
// last.
std::unique_ptr<state::ProviderContainer> containerWithPlatform(const QLocale &platform,
                                                                std::vector<state::Override> more = {})
{
    more.push_back(hostPlatformLocaleProvider.overrideWithValue(platform));
    return std::make_unique<state::ProviderContainer>(std::move(more), state::RetryPolicy::none());
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending, which then runs once per row.
class TestHostLanguage : public QObject {
    Q_OBJECT
private slots:
    void storeLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << QByteArray("en") << "en";
        QTest::newRow("spaces and line end") << QByteArray(" en\n") << "en";
        QTest::newRow("vi with crlf") << QByteArray("vi\r\n") << "vi";
        QTest::newRow("fr") << QByteArray("fr") << "";
        QTest::newRow("upper case") << QByteArray("EN") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        // The byte ff never occurs in UTF-8. The escape ends before the n, which is no hex digit,
        // so the content is three bytes: e, ff, n.
        QTest::newRow("not utf-8") << QByteArray("e\xffn") << "";
    }

    void storeLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir home;
        // Declared after the temporary folder and so destroyed before it: HOME is back to its old
        // value by the time the folder is removed.
        HomeEnv env(home.path(), std::nullopt);
        writeFile(home.filePath(".orvan-testvale-lang"), content);
        const auto loaded = FileHostLangStore().load();
        // An empty expected text stands for "nothing loaded", since value_or turns a missing value
        // into an empty string.
        QCOMPARE(loaded.value_or(QString()), expected);
    }

    // HOME wins when both variables are set, USERPROFILE serves when HOME is missing, and with
    // neither there is no file. Each block has its own HomeEnv, so one case is undone before the
    // next begins.
    void storeFileLocation()
    {
        QTemporaryDir home, profile;
        {
            HomeEnv env(home.path(), profile.path());
            QCOMPARE(*FileHostLangStore::_file(), home.filePath(".orvan-testvale-lang"));
        }
        {
            HomeEnv env(std::nullopt, profile.path());
            QCOMPARE(*FileHostLangStore::_file(), profile.filePath(".orvan-testvale-lang"));
            FileHostLangStore().save(QStringLiteral("vi"));
            QCOMPARE(readFile(profile.filePath(".orvan-testvale-lang")), QByteArray("vi"));
        }
        {
            HomeEnv env(std::nullopt, std::nullopt);
            QVERIFY(!FileHostLangStore::_file());
            QVERIFY(!FileHostLangStore().load());
            QVERIFY(!FileHostLangStore().save(QStringLiteral("en"))); // nothing to write to: nothing failed
        }
    }

    void missingOrUnreadableFileGivesNothing()
    {
        QTemporaryDir home;
        HomeEnv env(home.path(), std::nullopt);
        QVERIFY(!FileHostLangStore().load());
        // The folder makes the path exist without being a readable or writable file, so the load
        // and the save below both meet it.
        QDir(home.path()).mkdir(".orvan-testvale-lang"); // a folder where the file belongs
        QVERIFY(!FileHostLangStore().load());
        // Cannot be written: said, with the system's words for it.
        const auto failed = FileHostLangStore().save(QStringLiteral("en"));
        QVERIFY(failed && !failed->systemText.isEmpty());
    }

    void saveReplacesTheWholeFile()
    {
        QTemporaryDir home;
        HomeEnv env(home.path(), std::nullopt);
        // The old text is longer than the new one: writing "en" over it without cutting the rest
        // would leave "en and more".
        writeFile(home.filePath(".orvan-testvale-lang"), "vi and more\n");
        FileHostLangStore().save(QStringLiteral("en"));
        QCOMPARE(readFile(home.filePath(".orvan-testvale-lang")), QByteArray("en"));
    }

    void startupLanguage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored en beats platform vi") << QByteArray("en") << "vi_VN" << "en";
        QTest::newRow("stored vi beats platform en") << QByteArray("vi") << "en_US" << "vi";
        // A null QByteArray means that no file is created, which differs from an empty file; the
        // test tells them apart with isNull().
        QTest::newRow("no file, platform en_GB") << QByteArray() << "en_GB" << "en";
        QTest::newRow("no file, platform en_US") << QByteArray() << "en_US" << "en";
        // Neither a file nor a supported platform language: the choice falls back to Vietnamese.
        QTest::newRow("no file, platform fr") << QByteArray() << "fr_FR" << "vi";
        QTest::newRow("odd file, platform en") << QByteArray("fr") << "en_AU" << "en";
    }

    void startupLanguage()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, platform);
        QFETCH(QString, expected);
        QTemporaryDir home;
        HomeEnv env(home.path(), std::nullopt);
        if (!file.isNull())
            writeFile(home.filePath(".orvan-testvale-lang"), file);
        auto c = containerWithPlatform(QLocale(platform));
        // Starts from a code that no row expects, so the check of code() below passes only if the
        // reads after this line have replaced it.
        c->read(hostCliLanguageProvider)->set(QStringLiteral("xx"));
        QCOMPARE(hostLanguageCode(c->read(hostLocaleProvider)), expected);
        QCOMPARE(c->read(hostCliLanguageProvider)->code(), expected);
        QCOMPARE(c->read(hostL10nProvider)->localeName, expected);
    }

    void noHomeLeavesItToThePlatformEachStart()
    {
        HomeEnv env(std::nullopt, std::nullopt);
        auto c = containerWithPlatform(QLocale(QStringLiteral("en_US")));
        QCOMPARE(hostLanguageCode(c->read(hostLocaleProvider)), QStringLiteral("en"));
        // With no home folder the choice has nowhere to be stored. The second container stands for
        // the next start and must come up in the platform's English again, not in Vietnamese.
        c->notifier(hostLocaleProvider)->set(QStringLiteral("vi"));
        auto next = containerWithPlatform(QLocale(QStringLiteral("en_US")));
        QCOMPARE(hostLanguageCode(next->read(hostLocaleProvider)), QStringLiteral("en"));
    }

    void setStoresSwitchesAndRerunsChecks()
    {
        QTemporaryDir home, tools;
        HomeEnv env(home.path(), std::nullopt);
        writeFile(home.filePath(".orvan-testvale-lang"), "vi");
        // The script records its arguments and then answers by its third one: in "--lang en doctor
        // --json", $1 is --lang, $2 is en and $3 is doctor.
        const QString tool = writeScript(tools.path(), "tool",
                                         recordLine(tools.path())
                                             + "case \"$3\" in\n"
                                               "status) printf '{\"installed\": true}' ;;\n"
                                               "doctor) printf '{\"checks\": []}' ;;\n"
                                               "update) printf '{\"available\": false}' ;;\n"
                                               "esac\n");
        // The same object goes to the command runner and to the provider override, so a language
        // set through the providers shows up in the arguments of the next command.
        auto language = std::make_shared<HostCliLanguage>();
        auto cli = std::make_shared<SystemHostCli>(tool, &untrustedToolReason, ElevationLauncher(), std::nullopt, language);
        // The one-hour poll interval keeps periodic status reads out of the call counts below.
        auto c = containerWithPlatform(QLocale(QStringLiteral("vi")),
                                       {hostCliLanguageProvider.overrideWithValue(language),
                                        hostCliProvider.overrideWith([cli](state::Ref) -> std::shared_ptr<HostCli> { return cli; }),
                                        hostStatusPollIntervalProvider.overrideWithValue(1h)});
        QObject owner;
        QStringList locales;
        c->listen(hostL10nProvider, &owner, [&](const std::shared_ptr<const HostL10n> &l) { locales << l->localeName; });
        // These three callbacks do nothing; the test takes the results through read() instead.
        c->listen(hostStatusProvider, &owner, [](const auto &) {});
        c->listen(hostDoctorProvider, &owner, [](const auto &) {});
        c->listen(hostUpdateProvider, &owner, [](const auto &) {});
        // All three first results must be in before the calls are counted, or a late first call
        // would be taken for a rerun.
        QTRY_VERIFY(c->read(hostDoctorProvider).hasValue() && c->read(hostUpdateProvider).hasValue()
                    && c->read(hostStatusProvider).hasValue());
        // One call each for status, doctor and update. The count is also the offset that mid()
        // uses later to drop them.
        const int before = recordedCalls(tools.path()).size();
        QCOMPARE(before, 3);

        c->notifier(hostLocaleProvider)->set(QStringLiteral("en"));
        QCOMPARE(readFile(home.filePath(".orvan-testvale-lang")), QByteArray("en"));
        QCOMPARE(language->code(), QStringLiteral("en"));
        // Exactly one entry: the listener heard of the switch to English, but was not called for
        // the starting Vietnamese.
        QCOMPARE(locales, QStringList{"en"});
        QCOMPARE(c->read(hostL10nProvider)->localeName, QStringLiteral("en"));
        // Checked right after the switch, with no event loop run in between, so the rerun has to
        // be under way by the time set() and this read return.
        QVERIFY(c->read(hostDoctorProvider).isLoading());
        // Waits for loading to end, not for a value to appear, because both providers already had
        // a value before the switch.
        QTRY_VERIFY(!c->read(hostDoctorProvider).isLoading() && !c->read(hostUpdateProvider).isLoading());
        const auto calls = recordedCalls(tools.path()).mid(before);
        QCOMPARE(calls.size(), 2); // doctor and update again (in either order); no status read
        QVERIFY(calls.contains(QStringList{"--lang", "en", "doctor", "--json"}));
        QVERIFY(calls.contains(QStringList{"--lang", "en", "update", "--check", "--json"}));
    }

    void catalogueLookup()
    {
        // Lookup goes by language and ignores the country: en_GB finds the "en" texts and vi_VN
        // the "vi" ones.
        QCOMPARE(lookupHostL10n(QLocale(QStringLiteral("en_GB")))->localeName, QStringLiteral("en"));
        QCOMPARE(lookupHostL10n(QLocale(QStringLiteral("vi_VN")))->localeName, QStringLiteral("vi"));
        QVERIFY(HostL10nDelegate::isSupported(QLocale(QStringLiteral("en"))));
        QVERIFY(!HostL10nDelegate::isSupported(QLocale(QStringLiteral("fr"))));
        try {
            lookupHostL10n(QLocale(QStringLiteral("fr_FR")));
            QFAIL("no error for an unsupported locale");
        } catch (const UnsupportedLocaleError &e) {
            // Only the start of the message is compared, so text may follow the locale's name.
            QVERIFY(QString::fromUtf8(e.what()).startsWith(
                QStringLiteral("HostL10n.delegate failed to load unsupported locale \"fr_FR\"")));
        }
    }

    void countTexts()
    {
        const HostL10nEn en;
        const HostL10nVi vi;
        QCOMPARE(en.warnings(1), QStringLiteral("1 warning"));
        QCOMPARE(en.warnings(2), QStringLiteral("2 warnings"));
        QCOMPARE(en.warnings(0), QStringLiteral("0 warnings"));
        QCOMPARE(en.problems(1), QStringLiteral("1 problems to fix"));
        // The number is written without a thousands separator: 12345, not 12,345.
        QCOMPARE(en.problems(12345), QStringLiteral("12345 problems to fix"));
        // Vietnamese keeps one wording for 1 and 2, where English changes "warning" to "warnings".
        QCOMPARE(vi.warnings(1), QStringLiteral("1 cảnh báo"));
        QCOMPARE(vi.warnings(2), QStringLiteral("2 cảnh báo"));
        QCOMPARE(vi.problems(2), QStringLiteral("2 lỗi cần xử lý"));
        QCOMPARE(en.moreItems(1), QStringLiteral("and 1 more"));
        QCOMPARE(en.moreItems(2980), QStringLiteral("and 2980 more"));
        QCOMPARE(vi.moreItems(1), QStringLiteral("và 1 mục khác"));
        QCOMPARE(vi.moreItems(19900), QStringLiteral("và 19900 mục khác"));
        QCOMPARE(pluralCategory(QStringLiteral("en"), 1), QStringLiteral("one"));
        QCOMPARE(pluralCategory(QStringLiteral("en"), 21), QStringLiteral("other"));
    }

    void pluralCategoriesAreCldrRulesFromIcu()
    {
        // English: "one" for 1 (and -1: the rule reads the absolute value) with no fraction
        // digits, else "other"; Vietnamese has "other" alone. Counts past 32 bits too.
        QList<qint64> counts;
        for (qint64 n = -3; n < 300; ++n)
            counts << n;
        // Chosen to expose a cut to 32 bits: the last value, 2^52 + 1, would become 1 and wrongly
        // give "one". The + binds tighter than the streaming <<, so the 1 is added to the number
        // before it joins the list.
        counts << 1000001 << (qint64(1) << 31) << -(qint64(1) << 40) << (qint64(1) << 52) + 1;
        for (const qint64 n : counts) {
            const QString en = pluralCategory(QStringLiteral("en"), n);
            const QString vi = pluralCategory(QStringLiteral("vi"), n);
            const QString want = (n == 1 || n == -1) ? QStringLiteral("one") : QStringLiteral("other");
            QVERIFY2(en == want, qPrintable(QStringLiteral("en %1: %2").arg(n).arg(en)));
            QVERIFY2(vi == QLatin1String("other"), qPrintable(QStringLiteral("vi %1: %2").arg(n).arg(vi)));
        }
        // The rules are ICU's, not a list of our own: another language gets its own categories.
        QCOMPARE(pluralCategory(QStringLiteral("ru"), 2), QStringLiteral("few"));
        QCOMPARE(pluralCategory(QStringLiteral("ru"), 5), QStringLiteral("many"));
        // 21 ends in 1 but not in 11, which Russian counts as "one"; English gives "other" for the
        // same number.
        QCOMPARE(pluralCategory(QStringLiteral("ru"), 21), QStringLiteral("one"));
    }

    // ---- hostile language files -----------------------------------------------------------

    void storeLoadIsBoundedAndNeverBlocks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("FIFO") << "fifo" << "";
        QTest::newRow("link to /dev/zero") << "devzero" << "";
        QTest::newRow("sparse gigabyte") << "gigabyte" << "";
        QTest::newRow("folder") << "folder" << "";
        QTest::newRow("one byte over 4 KiB") << "over" << "";
        QTest::newRow("exactly 4 KiB") << "cap" << "en";
        // The target holds a valid "en", so an empty result shows that the link itself is refused,
        // whatever it leads to.
        QTest::newRow("link to a small file") << "link" << "";
    }

    void storeLoadIsBoundedAndNeverBlocks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir home;
        HomeEnv env(home.path(), std::nullopt);
        const QString file = home.filePath(".orvan-testvale-lang");
        // "en" followed by spaces up to the given size. Surrounding spaces are dropped on load, so
        // 4096 bytes still read as "en", and size alone makes 4097 bytes fail.
        const auto padded = [](qint64 size) { return QByteArray("en") + QByteArray(size - 2, ' '); };
        if (kind == "fifo" || kind == "devzero" || kind == "gigabyte" || kind == "folder")
            QVERIFY(makeUnreadableEntry(file, kind));
        else if (kind == "over")
            writeFile(file, padded(4097));
        else if (kind == "cap")
            writeFile(file, padded(4096));
        else if (kind == "link") {
            writeFile(home.filePath("real"), "en\n");
            QVERIFY(QFile::link(home.filePath("real"), file));
        }
        QElapsedTimer clock;
        clock.start();
        const auto loaded = FileHostLangStore().load();
        // Reading a gigabyte, or the endless /dev/zero, to its end would overrun this limit even
        // if the result were then thrown away.
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(loaded.value_or(QString()), expected);
    }

    void smallFileReadIsOfTheEntryItself_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("own regular file") << "own" << true;
        QTest::newRow("link to a regular file") << "link" << false;
        QTest::newRow("link to a link to a regular file") << "link2" << false;
        // Root could read this file whatever its mode, so a refusal here comes from who owns it
        // and not from a denied open.
        QTest::newRow("another user's file") << "foreign" << false;
        QTest::newRow("a device node itself") << "device" << false;
        QTest::newRow("a FIFO with no writer") << "fifo" << false;
    }

    void smallFileReadIsOfTheEntryItself()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QString path = dir.filePath("entry");
        writeFile(dir.filePath("real"), "en");
        if (kind == "own")
            writeFile(path, "en");
        else if (kind == "link")
            QVERIFY(QFile::link(dir.filePath("real"), path));
        else if (kind == "link2") {
            // Builds the chain entry, middle, real, so that resolving a single link would still
            // end at another link.
            QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("middle")));
            QVERIFY(QFile::link(dir.filePath("middle"), path));
        } else if (kind == "foreign") {
            // Skips this row alone; the other rows run for an ordinary user too.
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            writeFile(path, "en");
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else if (kind == "device")
            path = QStringLiteral("/dev/zero");
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // An ordinary open of a FIFO for reading waits until a writer appears, and none ever does
        // here.
        QElapsedTimer clock;
        clock.start();
        const std::optional<QByteArray> bytes = readSmallRegularFile(path, 4096);
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(bytes.has_value(), read);
        if (read)
            QCOMPARE(*bytes, QByteArray("en"));
    }

    // While another thread keeps swapping the entry between our own file, a link to another
    // file and a link to a device, a read gives our file or nothing: never what a link names.
    void smallFileReadNeverFollowsALinkSwappedIn()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("entry"));
        writeFile(dir.filePath("elsewhere"), "vi");
        writeFile(dir.filePath("entry"), "en");
        std::atomic<bool> stop{false};
        // Prepares each new entry under a second name and renames it over the first. The rename is
        // atomic, so the reader finds one complete entry or another, never a gap.
        std::thread swapper([&] {
            const QByteArray tmp = path + ".new";
            const QByteArray elsewhere = QFile::encodeName(dir.filePath("elsewhere"));
            // The leftover name is removed first because symlink() fails on an existing name, and
            // open() would write through a link left there.
            for (int i = 0; !stop; ++i) {
                ::unlink(tmp.constData());
                switch (i % 3) {
                case 0: {
                    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fd >= 0) {
                        (void)!::write(fd, "en", 2);
                        ::close(fd);
                    }
                    break;
                }
                case 1:
                    (void)!::symlink(elsewhere.constData(), tmp.constData());
                    break;
                default:
                    (void)!::symlink("/dev/zero", tmp.constData());
                }
                ::rename(tmp.constData(), path.constData());
            }
        });
        int ours = 0;
        QByteArrayList wrong;
        QElapsedTimer clock;
        clock.start();
        // Stops at the first wrong content, which is kept for the failure message.
        for (int i = 0; i < 20000 && wrong.isEmpty(); ++i) {
            const std::optional<QByteArray> bytes = readSmallRegularFile(QFile::decodeName(path), 4096);
            if (bytes && *bytes == "en")
                ++ours;
            else if (bytes && !bytes->isEmpty()) // an empty read: our file caught between create and write
                wrong << *bytes;
        }
        // The thread is stopped and joined before any check. A failed check returns from the test,
        // and destroying a thread that is still joinable ends the whole program; the thread also
        // uses locals of this function.
        stop = true;
        swapper.join();
        // Shown as hex because bytes from /dev/zero cannot be printed; value(0) gives an empty
        // array when the list is empty.
        QVERIFY2(wrong.isEmpty(), wrong.value(0).left(16).toHex().constData());
        // Without this, a reader that refused every entry would pass the test.
        QVERIFY(ours > 0); // the swap did let our own file through
        QVERIFY2(clock.elapsed() < 20000, "a read blocked");
    }

    // The language file is replaced, never written through a link into whatever it names.
    void saveReplacesALinkInsteadOfWritingItsTarget()
    {
        QTemporaryDir home;
        HomeEnv env(home.path(), std::nullopt);
        const QString file = home.filePath(".orvan-testvale-lang");
        writeFile(home.filePath("target"), "vi");
        QVERIFY(QFile::link(home.filePath("target"), file));
        FileHostLangStore().save(QStringLiteral("en"));
        QCOMPARE(readFile(home.filePath("target")), QByteArray("vi"));
        // Has to be asked separately, because readFile() follows links and could not tell a link
        // from a plain file.
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(readFile(file), QByteArray("en"));
        QCOMPARE(FileHostLangStore().load(), std::optional<QString>(QStringLiteral("en")));
    }

    void saveNeverBlocks_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QByteArray>("expected"); // what the file holds afterwards; empty: still a FIFO
        QTest::newRow("read-only folder, writable file: written in place") << true << false << QByteArray("en");
        QTest::newRow("read-only folder, FIFO: left alone") << true << true << QByteArray();
        QTest::newRow("writable folder, FIFO: replaced") << false << true << QByteArray("en");
    }

    void saveNeverBlocks()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, fifo);
        QFETCH(QByteArray, expected);
        QTemporaryDir home;
        const QString file = home.filePath(".orvan-testvale-lang");
        if (fifo) {
            // The umask can take bits away from the mode given to mkfifo, so chmod sets it again.
            // Everybody needs write access because the child may save as another user.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0666), 0);
            ::chmod(QFile::encodeName(file).constData(), 0666);
        } else {
            writeFile(file, "vi");
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                            | QFile::ReadOther | QFile::WriteOther);
        }
        const QFile::Permissions folder = readOnlyFolder
            ? QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther
            : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Done only after the entry exists, since an ordinary user could not create it in a
        // read-only folder.
        QFile::setPermissions(home.path(), folder);
        HomeEnv env(home.path(), std::nullopt);
        // In a child with an alarm, so a save that blocks fails the test instead of hanging it.
        const pid_t pid = ::fork();
        // The child inherits HOME from the HomeEnv above. It gives up its group before its user,
        // because after setuid it would no longer have the right to change groups. It leaves
        // through _exit, which runs no destructors, so the temporary folder stays in place for the
        // parent to examine.
        if (pid == 0) {
            ::alarm(5);
            // Root may write into any folder; an ordinary user may not, so save as one.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            FileHostLangStore().save(QStringLiteral("en"));
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // Write access comes back before the checks, which return on failure, so that the
        // temporary folder can still be emptied and removed.
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // SIGALRM kills a child that is still saving after five seconds, and a killed child has
        // not exited normally.
        QVERIFY2(WIFEXITED(status), "the save blocked");
        // 0 means that save() returned, and 2 that the child could not change its user or group.
        QCOMPARE(WEXITSTATUS(status), 0);
        // The System flag is needed to list a FIFO, and Hidden to list a name that starts with a
        // dot.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral(".orvan-testvale-lang")}); // no stray replacement file
        // A FIFO is only looked at, not read: opening it with no writer would hang the test
        // itself.
        if (expected.isEmpty())
            QVERIFY(!QFileInfo(file).isFile());
        else
            QCOMPARE(readFile(file), expected);
    }
};

// Runs the tests with a core application and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestHostLanguage)
#include "tst_host_language.moc"
