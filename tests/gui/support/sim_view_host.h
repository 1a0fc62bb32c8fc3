#pragma once
// What the views' GUI tests stand on: a view host connected to pbxsim over
// loopback, with every table read as the program reads them after a login,
// and a helper that answers message boxes and closes progress windows the
// way a user would.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QTableView;
class QModelIndex;
#include <memory>
#include <string>
#include <vector>

#include "app/Read_all.h"
#include "protocol/CommKXTDA.h"
#include "support/pbxctl_against_sim.h"
#include "support/sim_process.h"
#include "tables/table_registry.h"
#include "views/qt/frame_base.h"
#include "views/where_used.h"

class QComboBox;

namespace pbx::test {

class TSimViewHost : public QWidget, public TViewHost {
public:
    // A generated programme of the model served by pbxsim with the extra
    // arguments (faults); connected and read when Start() returns true.
    TSimViewHost(const std::string& tag, int model, std::vector<std::string> simArgs = {});
    ~TSimViewHost() override;

    bool Start();
    // Logs out, so pbxctl can have the PBX (it serves one session at a time).
    void Disconnect();
    // pbxctl against the running pbxsim.
    ProgramResult Ctl(const std::vector<std::string>& command);
    // The tables as the PBX now holds them, read on a fresh connection.
    std::unique_ptr<struct TPbxTables> ReadAgain();

    TKXTDAcomm& Comm() override { return CommObject; }
    TTableRegistry& Tables() override { return Registry; }
    QWidget* Window() override { return this; }
    // As the main window does: the views are read-only while an operation runs.
    void BeginPbxOperation() override;
    void EndPbxOperation() override;
    bool OperationRunning() const override { return Operations > 0; }
    void Notice(const QString& text) override { Notices << text; }
    QStringList Notices;
    // The places a view asked to be shown ("Where used").
    void GoTo(const TUsePlace& place) override { Places.push_back(place); }
    std::vector<TUsePlace> Places;

    int Operations = 0;
    int OperationsEver = 0;
    int CloseRequests = 0;
    std::string Error;
    TProgrammedSim Files;

protected:
    bool event(QEvent* e) override;

private:
    std::vector<std::string> SimArgs;
    std::unique_ptr<TSimProcess> Sim;
    TKXTDAcomm CommObject;
    TTableRegistry Registry;
    TRAlist List;
};

// While it lives, answers every modal message box (Yes to questions unless
// told otherwise, OK to the rest, Cancel where neither is offered) and presses Close on progress windows that
// show it; the texts of the boxes are kept in order.
class TUserAnswers : public QObject {
public:
    explicit TUserAnswers(bool yes = true);
    void SetYes(bool yes) { Yes = yes; }
    QStringList Texts;
    int ProgressClosed = 0;

private:
    void Poll();
    bool Yes;
    QTimer Timer;
};

// Shows the view in the host as the main window would (the host active, so
// shortcuts reach the view); ShowView returns it as its class.
void ShowInHost(TSimViewHost& host, QWidget* view);
template <class TFrame>
std::unique_ptr<TFrame> ShowView(TSimViewHost& host, TBaseFrame* frame) {
    std::unique_ptr<TFrame> view(static_cast<TFrame*>(frame));
    ShowInHost(host, view.get());
    return view;
}

// Types into the cell's editor as a user would (double-click, keys, Enter);
// `shown` receives what the editor showed before Enter.
void TypeIntoCell(QTableView* grid, const QModelIndex& index, const QString& keys, QString* shown = nullptr);
// Types text into a widget key by key; characters beyond ASCII too.
void TypeText(QWidget* widget, const QString& text);
// Chooses an item of a choice editor whose list is down, as a user does: the
// item in the list, Enter (the list closes), Enter again (the edit ends).
void ChooseInList(QComboBox* combo, const QString& item);
// A left click on a header section of the grid.
void ClickHeader(QTableView* grid, int column);

}  // namespace pbx::test
