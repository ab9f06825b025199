// CTomewrightDlg: the book builder's one window (dialog template 102). The
// user picks a game folder, one of four outputs and three numbers, and
// presses 制作; the build runs on a worker thread and reports through
// queued calls, so the window stays responsive, can pause the build and can
// be closed at any time (closing cancels; the old file stays).
#pragma once

#include "build_observer.h"
#include "dialog_units.h"
#include "opening_book_build.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CProfile;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// Control ids of the template.
enum : int {
    IDC_GAME_FOLDER = 1000,
    IDC_MAKE = 1001,
    IDC_PROGRESS = 1002,
    IDC_STATUS = 1003,
    IDC_MERGE = 1004,
    IDC_ROUNDS = 1007,
    IDC_MIN_LENGTH = 1008,
    IDC_MIN_FREQUENCY = 1009,
    IDC_INFO_TEXT = 1014,
    IDC_TIME_INFO = 1015,
    IDC_ANALYSIS = 1016,
    IDC_OUTPUT_LABEL = 1026,
    IDC_BROWSE = 1028,
    IDC_GAME_INFO_BOOK = 1029,
    IDC_GENERAL_BOOK = 2022,
    IDC_RED_GOOD_BOOK = 2023,
    IDC_BLACK_GOOD_BOOK = 2024,
    IDC_CLOSE = 2,
};

class CTomewrightDlg : public QDialog {
    Q_OBJECT
public:
    // The profile holds "setting"/"qipu_dir"; it must outlive the dialog.
    explicit CTomewrightDlg(CProfile& profile, QWidget* parent = nullptr);
    ~CTomewrightDlg() override;

    // The dialog's values (taken from the controls by UpdateData).
    std::string m_gameFolder;    // file-system bytes
    unsigned m_rounds = 20;
    unsigned m_minGameLength = 30;
    unsigned m_minFrequency = 2;
    std::string m_outputFile;    // full path of the file the build writes
    int m_runFlag = 0;           // 1 from start until the dialog is closed
    int m_buildState = 0;        // 0 idle, 1 building, 2 paused

    // Handlers, named after the commands they answer.
    void OnInitDialog();
    void OnMake();
    void OnGeneralBook();
    void OnRedGoodBook();
    void OnBlackGoodBook();
    void OnGameInfoBook();
    void OnBrowseFolder();
    void OnChangeGameFolder();
    void OnMerge() {}

    // Enables or disables the folder, rounds, output choices and 合并.
    void EnableControls(bool enable);
    // Disables rounds and frequency when the game-information book is chosen.
    void EnableBookOptions(bool gameInfo);
    // Takes the controls' values into the members; false (with the message
    // shown and the edit focused) when a number is not valid.
    bool UpdateData();
    // Shows the members in the controls.
    void ShowData();

    // The control of a template id; nullptr for ids the window leaves out.
    QWidget* Control(int id) const;
    bool Building() const { return m_worker.joinable(); }
    // The folder of the outputs: the home folder.
    static std::string OutputFolder();

    enum class MessageKind { Information, Warning, Error };
    // Messages go here instead of message boxes when set (tests).
    using MessageHook = std::function<void(const QString& text, const QString& caption, MessageKind kind)>;
    static void SetMessageHook(MessageHook hook);
    // Called on the worker thread as each phase starts, after the window was
    // told (tests hold the build there).
    using PhaseHook = std::function<void(BuildPhase phase)>;
    static void SetPhaseHook(PhaseHook hook);

    static const char* const kCaption;

    // Close, Esc and the close box: during a build they cancel it and the
    // window closes once it has stopped.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class CObserver;
    friend class CObserver;

    void SetOutput(const char* fileName, bool gameInfo);
    void StartBookBuild();
    void StartGameInfoBuild();
    // Runs build on the worker thread; doneText makes the completion text
    // from the milliseconds it took.
    void StartWorker(std::function<BuildOutcome(IBuildObserver&)> build,
                     std::function<std::string(std::int64_t ms)> doneText);
    void ApplyUpdates();
    void ApplyPhase(BuildPhase phase);
    void OnBuildFinished(const BuildOutcome& outcome, const std::string& doneText);
    void ShowMessage(const QString& text, const QString& caption, MessageKind kind);
    bool TakeNumber(QLineEdit* edit, unsigned& value, bool ranged);
    void BuildLayout();

    CProfile& m_profile;
    DialogBaseUnits m_units;
    bool m_filling = false; // the controls are being filled from the members

    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_outputLabel = nullptr;
    QLineEdit* m_roundsEdit = nullptr;
    QLineEdit* m_lengthEdit = nullptr;
    QLineEdit* m_frequencyEdit = nullptr;
    QRadioButton* m_generalRadio = nullptr;
    QRadioButton* m_redRadio = nullptr;
    QRadioButton* m_blackRadio = nullptr;
    QRadioButton* m_infoRadio = nullptr;
    QPlainTextEdit* m_infoText = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_timeInfoText = nullptr;
    QLabel* m_analysisText = nullptr;
    QPushButton* m_mergeButton = nullptr;
    QPushButton* m_makeButton = nullptr;
    QPushButton* m_closeButton = nullptr;

    std::thread m_worker;
    std::unique_ptr<CObserver> m_observer;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_pause{false};
    std::atomic<unsigned> m_frequencyNow{2};
    bool m_closeWhenDone = false;
};

// The icon of the program, drawn in code.
QIcon TomewrightIcon();
