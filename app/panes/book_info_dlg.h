// CBookInfoDlg: the book pane (開局庫). Its upper list shows the opening-book
// moves of the board position (the frame's CBookMoveModel, written by
// RefreshMoveLists) with their wins, draws, losses, score and enabled mark;
// a double-click plays a move, its menu edits or deletes it, each edit
// reaching the position and its left-right mirror in the book that answered.
// Below, the games of bookinfo.bin through the position (or its mirror),
// filtered by result and by a text of their titles, with a summary of how
// red fared in them; a game can be shown on the small board, replayed on the
// main board or deleted from the file.
//
// The frame makes it in CreatePaneWindows and plugs FillBookGames into the
// game controller (GameControllerPlugs().fillBookGames).
#pragma once

#include "book_games.h"
#include "book_info.h"
#include "check_list_ctrl.h"
#include "game_models.h"
#include "pane_dialog.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CMainFrame;
class CListTableModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Template, control, menu and command ids of the pane.
enum BookPaneIds {
    IDD_BOOK_PANE = 165,
    IDC_BOOK_MOVE_LIST = 1027,
    IDC_BOOK_CAPTION = 1057,
    IDC_BOOK_GAMES_LIST = 1059,
    IDC_RESULT_FILTER = 1060,
    IDC_NAME_FILTER = 1062,
    IDC_BOOK_REFRESH = 1065,
    IDC_RESULT_FILTER_LABEL = 1066,
    IDC_NAME_FILTER_LABEL = 1067,
    IDR_BOOK_MOVE_MENU = 129,
    IDR_BOOK_GAMES_MENU = 166,
    ID_BOOK_MODIFY = 32827,
    ID_BOOK_DELETE = 32847,
    ID_BOOKGAME_SMALL_BOARD = 32856,
    ID_BOOKGAME_REPLAY = 32857,
    ID_BOOKGAME_DELETE = 32858,
};

// The rows of the games list: result text and title (as shown) per game.
struct BookGameRow {
    int game = -1;       // its number in bookinfo.bin
    QString result;
    QString title;
};

class CBookGamesModel : public CListModelBase {
public:
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    const BookGameRow& Row(int r) const { return m_rows[static_cast<std::size_t>(r)]; }
    void SetRows(std::vector<BookGameRow> rows);
    void Clear() { SetRows({}); }

private:
    std::vector<BookGameRow> m_rows;
};

class CBookInfoDlg : public CPaneDialog {
    Q_OBJECT
public:
    // Loads bookinfo.bin and builds the pane over the frame's book model.
    CBookInfoDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CBookInfoDlg() override;

    // --- book moves ---
    void SetBookPaneTitles();
    void SetBookPaneCaption(const QString& text);
    void ModifyBookMove();
    void DeleteBookMove();
    void OnBookMoveDblClk();
    // A click on a book move (ctrl: Ctrl was held); false when ignored.
    bool OnBookMoveClick(bool ctrl);
    bool OnBookMoveRClick(bool ctrl, const QPoint& globalPos);

    // --- book games ---
    void LoadBookInfoFile();
    // fill false: clears the list; else lists the games through position or
    // its mirror. bookMoveRow: the book move whose games these are (-1: the
    // board's own position).
    void FillBookGames(const CBoardState& position, bool fill, int bookMoveRow);
    void OnBookPaneRefresh();
    void OnResultFilterChange();
    void OnNameFilterChange();
    void OnBookGamesRClick(const QPoint& globalPos);
    // The game of the selected row (null: none).
    const BookInfoGame* GetSelectedBookGame() const;
    void ShowBookGameBoard();
    void ReplayBookGame();
    void DeleteBookGame();

    // --- state, for the frame and the tests ---
    const BookInfoFile& BookInfo() const { return m_bookInfo; }
    std::uint64_t ListedKey() const { return m_listedKey; }
    int MaxShownCount() const { return m_maxShownCount; }
    const CBookGamesModel& GamesModel() const { return m_gamesModel; }
    // The games list's column 1 title (the result summary).
    QString GamesSummary() const;

    CCheckListCtrl* BookMoveList() const { return m_bookList; }
    CCheckListCtrl* GamesList() const { return m_gamesList; }
    QComboBox* ResultFilter() const { return m_resultCombo; }
    QLineEdit* NameFilter() const { return m_nameEdit; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QLabel* Caption() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnInitDialog();
    void OnSize(int cx, int cy);
    QString DisplayTitle(const std::string& gbk) const;
    bool AskDelete();

    CMainFrame& m_frame;
    CBookGamesModel m_gamesModel;
    CListTableModel* m_bookTable = nullptr;
    CListTableModel* m_gamesTable = nullptr;

    QPushButton* m_refresh = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QComboBox* m_resultCombo = nullptr;
    CCheckListCtrl* m_bookList = nullptr;
    CCheckListCtrl* m_gamesList = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_resultLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QIcon m_checkIcons[2];    // 0 checked (res/150.png), 1 unchecked (res/151.png)

    BookInfoFile m_bookInfo;
    std::uint64_t m_listedKey = 0;
    int m_maxShownCount = 100;
    bool m_filling = false;   // the controls are being filled: no setting is written
};
