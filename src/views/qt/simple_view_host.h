#pragma once
// A window that hosts one view over a communication object and tables it does
// not own, for programs that show views without the main window (the views
// benchmark, the screenshot tool). It keeps no commands to lock during a PBX
// operation.
#include <QWidget>

#include "views/qt/view_host.h"

namespace pbx {

class TSimpleViewHost : public QWidget, public TViewHost {
public:
    TSimpleViewHost(TKXTDAcomm& comm, TTableRegistry& tables) : CommRef(comm), TablesRef(tables) {}
    TKXTDAcomm& Comm() override { return CommRef; }
    TTableRegistry& Tables() override { return TablesRef; }
    QWidget* Window() override { return this; }
    void BeginPbxOperation() override {}
    void EndPbxOperation() override {}
    bool OperationRunning() const override { return false; }

private:
    TKXTDAcomm& CommRef;
    TTableRegistry& TablesRef;
};

}  // namespace pbx
