// CSaveFolderDlg: one window that asks where a game is saved and under which
// players and result: the red and black names, the result, and a folder
// tree. The names, the result and the folder come back at the next save
// (profile section SAVEINFO: RED, BLACK, RESULT, ROOTDIR).
//
//   CSaveFolderDlg dlg;
//   if (dlg.BrowseForSaveFolder())
//       save into dlg.GetSaveFolder() with dlg.RedName(), dlg.BlackName(), dlg.Result()
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTimer;
class QTreeView;

class CSaveFolderDlg : public QDialog {
    Q_OBJECT
public:
    // The window is owned by the application's main window (SetBrowseOwner
    // changes that).
    explicit CSaveFolderDlg(QWidget* owner = nullptr);
    ~CSaveFolderDlg() override;

    // Runs the window until it is cancelled (false) or OK found both names
    // and a folder (true). OK with a missing name or folder says so and
    // leaves the window open.
    bool BrowseForSaveFolder();
    QString GetSaveFolder() const { return m_folder; }
    QString RedName() const { return m_redName; }
    QString BlackName() const { return m_blackName; }
    // 0 red wins, 1 draw, 2 black wins, 3 unknown.
    int Result() const { return m_result; }

    // Settings of the next run; the first four change nothing while it runs.
    void SetBrowseOwner(QWidget* owner);
    void SetBrowseFlags(unsigned flags);
    unsigned BrowseFlags() const { return m_flags; }
    // A line shown above the folder tree (empty: none).
    void SetBrowseTitle(const QString& title);
    // The same from the string table; false for an id of 0 or less or a
    // string that does not exist.
    bool SetBrowseTitleId(int id);
    QString BrowseTitle() const { return m_title; }
    // The folder selected when the window opens (instead of ROOTDIR).
    void SetBrowseSelection(const QString& folder);

    // OK: stores the fields, then checks them.
    void accept() override;

protected:
    // The window opens: texts, the stored names and result, the first folder.
    virtual void OnInitialized();
    // Another folder is selected in the tree.
    virtual void OnSelChanged(const QModelIndex& item);

private:
    void BuildControls();
    // Selects folder in the tree, opens its parents and scrolls it into view.
    // The tree loads each level in the background and sorts what it added,
    // which moves the row; the selection is made again after each level on
    // the way has loaded and been sorted, until all have (or a while has
    // passed, or the user acts in the tree).
    void SelectFolder(const QString& folder);
    void ShowSelection();
    void OnDirectoryLoaded(const QString& path);
    void OnTreeSorted();
    void FollowSelection();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void Warn(int stringId);

    QString m_redName, m_blackName;
    int m_result = 1;
    QString m_folder;
    QString m_title;
    QString m_selection;
    // The folder being brought into view and the levels on its way not yet loaded.
    QString m_following;
    QStringList m_levelsToLoad;
    QElapsedTimer m_followingSince;
    bool m_sortedSinceLoaded = false;
    QTimer* m_follow = nullptr;
    unsigned m_flags = 0;
    bool m_running = false;

    QLineEdit* m_redEdit = nullptr;
    QLineEdit* m_blackEdit = nullptr;
    QComboBox* m_resultCombo = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_pathLine = nullptr;
    QTreeView* m_tree = nullptr;
    QFileSystemModel* m_model = nullptr;
};
