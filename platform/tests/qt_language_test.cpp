// Qt's own texts and date formats in the program's language.
#include "qt_language.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "gui_app.h"

namespace {

// The text of the standard OK and Cancel buttons as Qt looks them up.
QString QtOk() { return QCoreApplication::translate("QPlatformTheme", "OK"); }
// When no installed translator knows the text, translate returns the source text itself, so
// English is what remains without a translation.
QString QtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

const QLocale kTaiwan(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
const QLocale kChina(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// The installed translation and the default locale belong to the whole process, so each test drops
// them again for the ones that follow.
struct QtLanguageTest : ::testing::Test {
    void SetUp() override { EnsureGuiApp(); }
    void TearDown() override { DropQtLanguage(); }
};

TEST_F(QtLanguageTest, QtsOwnTextsFollowTheChosenLanguageAndOneReplacesAnother)
{
    struct Case {
        QLocale locale;
        bool found;
        const char* ok;
        const char* cancel;
    } cases[] = {
        {kTaiwan, true, "確定", "取消"},
        {kChina, true, "确定", "取消"},
        {kUs, true, "OK", "Cancel"},  // English needs no file
        {kTaiwan, true, "確定", "取消"},
    };
    // The order of the rows matters: each language replaces the one before it, and Taiwan returns
    // last to show that it can be installed again after English.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(UseQtLanguage(c.locale), c.found);
        EXPECT_EQ(QtOk(), QString::fromUtf8(c.ok));
        EXPECT_EQ(QtCancel(), QString::fromUtf8(c.cancel));
        // The default locale has to move along with the texts, since date formats come from it.
        EXPECT_EQ(QLocale().name(), c.locale.name());
    }
    DropQtLanguage();
    EXPECT_EQ(QtOk(), "OK");
    EXPECT_EQ(QLocale(), QLocale::system());
}

TEST_F(QtLanguageTest, NoTranslationFileLeavesQtsTextsEnglish)
{
    QTemporaryDir empty;
    // A translation is installed first, so that the failing call after it has something to remove.
    ASSERT_TRUE(UseQtLanguage(kTaiwan));
    EXPECT_FALSE(UseQtLanguage(kTaiwan, empty.path()));
    EXPECT_EQ(QtOk(), "OK");  // the earlier translation is gone too
    EXPECT_FALSE(UseQtLanguage(kTaiwan, empty.path() + "/missing"));
    EXPECT_EQ(QtOk(), "OK");
    // Hong Kong has no file of its own: not Taiwan's or China's in its place.
    EXPECT_EQ(UseQtLanguage(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong)),
              QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_HK.qm"));
}

TEST_F(QtLanguageTest, DayPeriodsQtCannotFormatBecomeItsAmPm)
{
    struct Case {
        const char* format;
        const char* want;
    } cases[] = {
        {"yyyy/M/d Bh:mm", "yyyy/M/d APh:mm"},  // Taiwan's short date and time
        {"Bh:mm:ss", "APh:mm:ss"},
        {"BBBB h:mm", "AP h:mm"},
        {"b h:mm", "AP h:mm"},
        {"h:mm 'Bob' B", "h:mm 'Bob' AP"},      // quoted text stays
        {"HH:mm", "HH:mm"},
        {"", ""},
    };
    // A whole run of B or b becomes a single AP, so BBBB does not turn into four of them. Formats
    // without a day period come back unchanged, the empty one included.
    for (const Case& c : cases) EXPECT_EQ(WithQtDayPeriod(QString::fromUtf8(c.format)), QString::fromUtf8(c.want)) << c.format;
}

TEST_F(QtLanguageTest, FileDatesShowInTheChosenLanguage)
{
    // One time on each side of noon: on a 12-hour clock 22:05 is 10:05 with the afternoon mark,
    // while China's format keeps 22:05.
    const QDateTime morning(QDate(2026, 12, 17), QTime(10, 47));
    const QDateTime evening(QDate(2026, 12, 17), QTime(22, 5));
    struct Case {
        QLocale locale;
        const char* morning;
        const char* evening;
    } cases[] = {
        {kTaiwan, "2026/12/17 上午10:47", "2026/12/17 下午10:05"},
        {kChina, "2026/12/17 10:47", "2026/12/17 22:05"},
        {kUs, "12/17/26 10:47 AM", "12/17/26 10:05 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        UseQtLanguage(c.locale);
        EXPECT_EQ(FileDateText(morning), QString::fromUtf8(c.morning));
        EXPECT_EQ(FileDateText(evening), QString::fromUtf8(c.evening));
    }
}

// The file dialogs' list through the proxy: dates and kinds in the language.
TEST_F(QtLanguageTest, TheFileListShowsDatesAndKindsInTheChosenLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("games"));
    QFile pgn(dir.filePath("a.pgn"));
    ASSERT_TRUE(pgn.open(QIODevice::WriteOnly));
    // Qt sets a file time only on an open file, so this comes before close. The fixed time makes
    // the expected date text independent of when the test runs.
    ASSERT_TRUE(pgn.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(22, 5)), QFileDevice::FileModificationTime));
    pgn.close();

    UseQtLanguage(kTaiwan);
    QFileSystemModel files;
    QObject owner;
    QAbstractProxyModel* proxy = NewFileDateProxy(&owner);
    proxy->setSourceModel(&files);
    files.setRootPath(dir.path());
    const QModelIndex file = proxy->mapFromSource(files.index(dir.filePath("a.pgn")));
    const QModelIndex folder = proxy->mapFromSource(files.index(dir.filePath("games")));
    // Takes the cell in the same row as the given index. In QFileSystemModel column 0 is the name,
    // 2 the kind and 3 the modification date.
    auto text = [&](const QModelIndex& i, int column) { return proxy->index(i.row(), column, i.parent()).data().toString(); };
    EXPECT_EQ(text(file, 0), "a.pgn");
    EXPECT_EQ(text(file, 3), QStringLiteral("2026/12/17 下午10:05"));
    EXPECT_EQ(text(file, 2), QStringLiteral("pgn 檔案"));
    EXPECT_EQ(text(folder, 2), QStringLiteral("資料夾"));
    // Model, proxy and indexes stay as they are while the language changes, so the texts must be
    // made when they are asked for and not stored earlier.
    UseQtLanguage(kChina);
    EXPECT_EQ(text(folder, 2), QStringLiteral("文件夹"));
    UseQtLanguage(kUs);
    EXPECT_EQ(text(file, 3), "12/17/26 10:05 PM");
    // In English the proxy must hand on the model's own kind text, so the test compares with the
    // model and not with fixed wording.
    EXPECT_EQ(text(file, 2), files.index(dir.filePath("a.pgn")).siblingAtColumn(2).data().toString());
}

} // namespace
