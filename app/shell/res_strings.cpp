/*
 * Looks up the program's texts, with a loaded language table laid over built-in ones.
 * CLanguageTable::Load parses a file into maps, and SetLanguageTable puts that table in force for
 * the lookups that follow. Each lookup asks the table in force first and falls back to the
 * built-in map or to the text its caller passed. CheckedFormat adds a guard for printf formats,
 * which must agree with the built-in text before they are used.
 */
#include "res_strings.h"

#include "regular_files.h"
#include "resource_ids.h"

#include <QBuffer>

#include <cstring>
#include <mutex>

namespace {

// A language file holds a few hundred texts; anything far larger is not one.
constexpr qint64 kMaxLanguageFileBytes = 4 << 20;

// The map is built on the first call, so RegisterBuiltInString works even when it runs before this
// file's own globals are set up. The reference is mutable because registration writes into the
// same map.
std::map<int, QString>& BuiltIns()
{
    static std::map<int, QString> table = [] {
        std::map<int, QString> t;
        auto add = [&](int id, const char* s) { t[id] = QString::fromUtf8(s); };
        add(IDS_TOOLBAR_MAIN, "工具條");
        add(IDS_TOOLBAR_MOVES, "走棋");
        add(IDS_MENUBAR, "菜單");
        add(IDS_ENGINE_INFO, "引擎信息");
        // For a format string, the conversions here are the reference CheckedFormat compares
        // against. Changing their kinds or order changes which language file texts are accepted,
        // and must go together with the arguments passed by the code that prints it.
        add(IDS_LINE_PROGRESS, "%2.2d. %6.2f %d/%d %s   分值:%s   %d. %s   %dK -%d");
        add(IDS_LINE_PEER, "%2.2d. [%6.2f] {%s} %s NPS:%dK\r\n");
        add(IDS_NOTICE, "提示");
        add(IDS_ERROR, "錯誤");
        add(IDS_HASH_TOO_SMALL, "引擎使用的hash表設的過小，建議調整為不低於16M。");
        add(IDS_OLE_INIT_FAILED, "OLE 程序初始化失敗。請確認 OLE 庫程序是正確的版本。");
        add(IDS_APP_TITLE, "Velmora Chess");
        add(IDS_ABOUT_VERSION, "墨翎 版本資訊");
        add(IDS_SAVE_FILE_FAILED, "保存文件失敗，請檢查您輸入的對局信息是否有效。");
        add(IDS_PGN_PARSE_ERROR, "解析PGN命令時出現錯誤，請檢查PGN文件的有效性。");
        add(IDS_OPEN_FILTER, "棋譜文件(*.pgn;*.mxq;*.xqf)|*.pgn;*.mxq;*.xqf|標準象棋棋譜文件(*.pgn)|*.pgn|"
                             "岚峰棋苑棋譜文件(*.mxq)|*.mxq|象棋演播室棋譜文件(*.xqf)|*.xqf|所有文件(*.*)|*.*|");
        add(IDS_OPEN_FAILED, "打開文件失敗。");
        add(IDS_LINK_NO_DISPLAY, "沒有 X 顯示，不能連線。");
        add(IDS_ARCHIVE_FAILED, "棋局存檔失敗：%1 (%2)");
        add(IDS_UNREADABLE_NOT_KEPT, "無法保留不能讀取的 LastGame.pgn");
        add(IDS_BAD_POSITION, "局面有誤：%1");
        add(IDS_LINK_LOST, "連線讀不出對方棋盤上的本局局面，無法跟上對局。請確認棋盤沒有被遮住；"
                           "若棋盤清楚可見，請在「連線」>「方案管理」中重新校準此方案。");
        add(IDS_WORD_WINS, "勝");
        add(IDS_SAVE_INFO, "保存信息");
        add(IDS_CHOOSE_FOLDER, "請選擇保存目錄");
        add(IDS_RESULT, "結果");
        add(IDS_RESULT_RED_WINS, "紅勝");
        add(IDS_RESULT_DRAW, "和棋");
        add(IDS_RESULT_BLACK_WINS, "黑勝");
        add(IDS_RESULT_UNKNOWN, "未知");
        add(IDS_ENTER_RED_NAME, "請輸入紅方名字");
        add(IDS_ENTER_BLACK_NAME, "請輸入黑方名字");
        add(IDS_RED, "紅方");
        add(IDS_BLACK, "黑方");
        add(IDS_ALL_COMMANDS, "所有命令");
        add(IDS_BUILTIN_MENUS, "內置菜單");
        add(IDS_NEW_MENU, "新菜單");
        add(IDS_BIG5_NUMERALS, "一二三四五六七八九");
        add(IDS_BIG5_DIRECTIONS, "進平退");
        add(IDS_BIG5_RED_PIECES, "帥仕相馬車炮兵");
        add(IDS_BIG5_BLACK_PIECES, "將士象馬車炮卒");
        add(IDS_BIG5_POSITIONS, "一二三四五前中後");
        add(IDS_BIG5_DIGITS, "１２３４５６７８９");
        add(ID_PANE_RECORD, "棋譜");
        add(ID_PANE_BOOK, "開局庫");
        add(ID_PANE_TREE, "招法");
        add(ID_PANE_ENGINE, "引擎輸出");
        add(ID_PANE_SEARCH, "思考細節");
        add(IDS_NEW_SCHEME, "新方案");
        add(IDS_SCHEME_NAME, "方案名稱");
        add(IDS_TOO_MANY_SCHEMES, "太多連線方案，請刪除不用的再添加");
        return t;
    }();
    return table;
}

// Guards the pointer alone, not the table behind it. The table is not owned here, so it has to
// outlive its time in force, and loading it again would invalidate pointers its lookups have
// returned.
std::mutex g_tableLock;
const CLanguageTable* g_table = nullptr;

// Works in one pass from the left, so an escaped backslash is used up before the next letter is
// seen: backslash, backslash, n yields a backslash and an n, not a line break. An unknown escape
// or a lone backslash at the end is kept as written.
QString Unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            QChar n = s[i + 1];
            if (n == 't') { out += '\t'; ++i; continue; }
            if (n == 'n') { out += '\n'; ++i; continue; }
            if (n == 'r') { out += '\r'; ++i; continue; }
            if (n == '\\') { out += '\\'; ++i; continue; }
        }
        out += s[i];
    }
    return out;
}

} // namespace

bool CLanguageTable::Load(const std::string& path)
{
    QByteArray bytes;
    // A failed read returns before the maps are cleared, so the earlier contents survive it. A
    // file that is read but has no known section leaves the table empty.
    if (!ReadRegularFile(QString::fromStdString(path), kMaxLanguageFileBytes, bytes)) return false;
    QBuffer f(&bytes);
    f.open(QIODevice::ReadOnly);
    m_strings.clear();
    m_menu.clear();
    m_popup.clear();
    m_dialog.clear();
    m_menuIn.clear();
    enum { None, Strings, Menu, Popup, Dialog } section = None;
    bool sawSection = false;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        // The trimmed copy serves only to recognise blank lines, comments and section heads. The
        // text itself is cut from the untrimmed line, so spaces around it are kept.
        QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) continue;
        if (t.startsWith('[')) {
            QString name = t.mid(1, t.indexOf(']') - 1).trimmed().toUpper();
            // An unknown section name selects None, and its lines are skipped until the next known
            // head.
            section = name == "STRINGS" ? Strings : name == "MENU" ? Menu : name == "POPUP" ? Popup : name == "DIALOG" ? Dialog : None;
            sawSection = sawSection || section != None;
            continue;
        }
        int eq = line.indexOf('=');
        // The first equals sign splits the line, so a text may contain more of them. A line
        // without one, or with nothing before it, is dropped.
        if (eq <= 0 || section == None) continue;
        QString key = line.left(eq).trimmed();
        QString text = Unescape(line.mid(eq + 1));
        bool ok = false;
        // These keys are stored as written and compared as strings, so "128/1/0" has to be spelled
        // exactly as the lookup builds it.
        if (section == Popup || section == Dialog) {
            (section == Popup ? m_popup : m_dialog)[key.toStdString()] = text;
            continue;
        }
        // Both numbers are parsed and written out again, so "0172/57634" is stored as "172/57634",
        // the form Menu(menuId, id) asks for. Keys with other than two parts, or with a number
        // that is not positive, are ignored.
        if (section == Menu && key.contains('/')) {
            const QStringList parts = key.split('/');
            bool menuOk = false, idOk = false;
            if (parts.size() == 2 && parts[0].toInt(&menuOk) > 0 && parts[1].toInt(&idOk) > 0 && menuOk && idOk)
                m_menuIn[QStringLiteral("%1/%2").arg(parts[0].toInt()).arg(parts[1].toInt()).toStdString()] = text;
            continue;
        }
        int id = key.toInt(&ok);
        // A key that is not a number is skipped without failing the load; a repeated id keeps its
        // last text.
        if (!ok) continue;
        (section == Strings ? m_strings : m_menu)[id] = text;
    }
    return sawSection;
}

// The result points into the map, so it stays valid only until the table is loaded again or
// destroyed. Null means the id is absent, while an empty text gives a non-null pointer.
const QString* CLanguageTable::String(int id) const
{
    auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const QString* CLanguageTable::Menu(int id) const
{
    auto it = m_menu.find(id);
    return it == m_menu.end() ? nullptr : &it->second;
}

const QString* CLanguageTable::Menu(int menuId, int id) const
{
    auto it = m_menuIn.find(std::to_string(menuId) + "/" + std::to_string(id));
    return it == m_menuIn.end() ? nullptr : &it->second;
}

const QString* CLanguageTable::Popup(const std::string& path) const
{
    auto it = m_popup.find(path);
    return it == m_popup.end() ? nullptr : &it->second;
}

const QString* CLanguageTable::Dialog(const std::string& key) const
{
    auto it = m_dialog.find(key);
    return it == m_dialog.end() ? nullptr : &it->second;
}

void SetLanguageTable(const CLanguageTable* table)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table = table;
}

const CLanguageTable* LanguageTable()
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    return g_table;
}

void RegisterBuiltInString(int id, const char* builtInUtf8)
{
    // Replaces any text already held for the id, including one from the initial table.
    BuiltIns()[id] = QString::fromUtf8(builtInUtf8);
}

QString ResString(int id)
{
    if (const CLanguageTable* t = LanguageTable())
        if (const QString* s = t->String(id)) return *s;
    auto it = BuiltIns().find(id);
    return it == BuiltIns().end() ? QString() : it->second;
}

QString ResString(int id, const char* builtInUtf8)
{
    if (const CLanguageTable* t = LanguageTable())
        if (const QString* s = t->String(id)) return *s;
    // A registered text wins over builtInUtf8, which is used only when the map lacks the id.
    auto it = BuiltIns().find(id);
    return it == BuiltIns().end() ? QString::fromUtf8(builtInUtf8) : it->second;
}

QString BuiltInString(int id)
{
    auto it = BuiltIns().find(id);
    return it == BuiltIns().end() ? QString() : it->second;
}

namespace {

// The conversion letters of a printf format in order ("dfs"), or "?" when it
// holds a conversion other than %d %i %f %s %% with flags, width and precision.
std::string Conversions(const std::string& format)
{
    // For example, "%2.2d. [%6.2f] {%s} %s NPS:%dK" gives "dfssd": flags, width and precision are
    // stepped over and only the letters are collected.
    std::string kinds;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // "%%" prints a percent sign and takes no argument, so it adds nothing.
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        // A format ending inside a conversion lands here too, as do '*' and length modifiers such
        // as the l in "%ld".
        if (i >= format.size() || !std::strchr("difs", format[i])) return "?";
        // Both letters take an int, so a translation may use either one.
        kinds += format[i] == 'i' ? 'd' : format[i];
    }
    return kinds;
}

} // namespace

std::string CheckedFormat(const QString& format, int id)
{
    const std::string builtIn = BuiltInString(id).toStdString();
    const std::string text = format.toStdString();
    const std::string kinds = Conversions(builtIn);
    // Without the test for "?", two unsupported formats would compare equal and the language
    // file's text would pass unchecked. Widths and precision may differ freely, since they do not
    // change which arguments are read.
    return kinds != "?" && Conversions(text) == kinds ? text : builtIn;
}

QString MenuText(int commandId, const QString& builtIn, int menuId)
{
    if (const CLanguageTable* t = LanguageTable()) {
        // Menu id 0 means no particular menu, so only the bare command id is tried.
        if (menuId)
            if (const QString* s = t->Menu(menuId, commandId)) return *s;
        if (const QString* s = t->Menu(commandId)) return *s;
    }
    return builtIn;
}

QString PopupText(const std::string& path, const QString& builtIn)
{
    if (const CLanguageTable* t = LanguageTable())
        if (const QString* s = t->Popup(path)) return *s;
    return builtIn;
}

QString DialogText(int dialogId, int controlId, const char* builtInUtf8)
{
    std::string key = std::to_string(dialogId);
    // Dialog 100 is looked up as "100" for its caption and as "100/1045" for control 1045.
    if (controlId) key += "/" + std::to_string(controlId);
    if (const CLanguageTable* t = LanguageTable())
        if (const QString* s = t->Dialog(key)) return *s;
    return QString::fromUtf8(builtInUtf8);
}
