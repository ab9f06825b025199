#include "codepage.h"
#include "test_guards.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>

TEST(CodePage, LocaleTable)
{
    struct Case { const char* locale; int cp; } cases[] = {
        {"zh_CN.UTF-8", 936}, {"zh_SG", 936}, {"zh_cn.gbk", 936}, {"zh_TW.UTF-8", 950}, {"zh_HK.Big5", 950},
        {"zh_MO", 950}, {"zh_TW@euro", 950}, {"C", 0}, {"POSIX", 0}, {"en_US.UTF-8", 0}, {"", 0}, {"zh", 0},
        {"ja_JP.UTF-8", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageFromLocale(c.locale), c.cp) << c.locale;
}

TEST(CodePage, LocaleCodePageTakesLcAllThenLcCtypeThenLang)
{
    ScopedEnv env;
    env.Set("LANG", "zh_TW.UTF-8");
    env.Set("LC_CTYPE", "zh_CN.UTF-8");
    env.Set("LC_ALL", "");
    EXPECT_EQ(LocaleCodePage(), 936);
    env.Unset("LC_CTYPE");
    EXPECT_EQ(LocaleCodePage(), 950);
    env.Set("LC_ALL", "C");
    EXPECT_EQ(LocaleCodePage(), 0);
    env.Unset("LC_ALL");
    env.Unset("LANG");
    EXPECT_EQ(LocaleCodePage(), 0);
}

TEST(CodePage, ConvertsGbkAndBig5)
{
    const std::string gbkRed = "\xBA\xEC\xB7\xBD";        // 红方
    const std::string gbkTradRed = "\xBC\x74\xB7\xBD";    // 紅方 (GBK holds traditional forms too)
    const std::string big5Red = "\xAC\xF5\xA4\xE8";       // 紅方
    EXPECT_EQ(FromCodePage(gbkRed, CP_GBK), QString::fromUtf8("红方"));
    EXPECT_EQ(FromCodePage(big5Red, CP_BIG5), QString::fromUtf8("紅方"));
    EXPECT_EQ(ToCodePage(QString::fromUtf8("紅方"), CP_BIG5), big5Red);
    EXPECT_EQ(ToCodePage(QString::fromUtf8("红方"), CP_GBK), gbkRed);
    EXPECT_EQ(GbkToBig5Bytes(gbkTradRed), big5Red);
    EXPECT_EQ(Big5ToGbkBytes(big5Red), gbkTradRed);
    // 红 is simplified: Big5 lacks it, so it becomes "?" and the rest survives.
    EXPECT_EQ(GbkToBig5Bytes(gbkRed), "?\xA4\xE8");
    // ASCII passes, broken bytes become "?" without losing what follows.
    EXPECT_EQ(FromCodePage(std::string("a\xFF" "b"), CP_GBK), QString("a?b"));
    EXPECT_EQ(FromCodePage(std::string("ab\xBA"), CP_GBK), QString("ab?"));
    EXPECT_EQ(ConvertCodePage("", CP_GBK, CP_BIG5), "");
}

// A long text with characters the target lacks and broken bytes all along
// it converts whole, every character once, wherever it falls in the text;
// a megabyte of them (the largest text the program converts) takes no more
// than a moment, not the many seconds that would freeze the window.
TEST(CodePage, LongTextsWithManyBadCharactersConvertWhole)
{
    {
        std::string many;
        for (int i = 0; i < (1 << 18); ++i) many += "\xF0\x9F\x98\x80";
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ConvertCodePage(many, CP_UTF8, CP_GBK), std::string(1 << 18, '?'));
        EXPECT_LT(t.elapsed(), 2000);
    }

    const std::string emoji = "\xF0\x9F\x98\x80";  // in neither code page
    std::string utf8, gbk, gbkBack;
    for (int i = 0; i < 3000; ++i) {
        utf8 += "炮" + emoji + "ab" + (i % 3 == 0 ? "红" : "");
        gbk += "\xC5\xDA?ab" + std::string(i % 3 == 0 ? "\xBA\xEC" : "");
    }
    EXPECT_EQ(ConvertCodePage(utf8, CP_UTF8, CP_GBK), gbk);
    // From GBK with lone lead bytes in it, and a character cut at the end.
    std::string broken, fixed;
    for (int i = 0; i < 3000; ++i) {
        broken += "\xC5\xDA\xFFx";
        fixed += "炮?x";
    }
    EXPECT_EQ(ConvertCodePage(broken + "\xC5", CP_GBK, CP_UTF8), fixed + "?");
}

TEST(CodePage, SimplifiedTitlesTurnTraditionalForBig5Display)
{
    EXPECT_EQ(ToTraditionalChinese(QString::fromUtf8("许银川胜 后车 马八进七 ABC 12")),
              QString::fromUtf8("許銀川勝 後車 馬八進七 ABC 12"));
    EXPECT_EQ(ToTraditionalChinese(QString()), QString());

    struct Case { const char* utf8; const char* shownUtf8; } cases[] = {
        {"王天一(胜)许银川", "王天一(勝)許銀川"},
        {"后手 喆 对局", "後手 ? 對局"},   // Big5 has no 喆: one "?" for the character
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string gbk = ToCodePage(QString::fromUtf8(c.utf8), CP_GBK);
        const std::string big5 = GbkToBig5(gbk);
        EXPECT_EQ(FromCodePage(big5, CP_BIG5), QString::fromUtf8(c.shownUtf8)) << c.utf8;
    }
}
