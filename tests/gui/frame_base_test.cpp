// The base view's close check and close request.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "views/qt/frame_base.h"
#include "views/qt/message_boxes.h"
#include "workbook/kxtda_consts.h"

namespace pbx {
namespace {

// Hosts the frame under test and counts the WM_CLOSEFRAME events that reach it, so a test can tell
// a granted close request from a declined one. Comm and Tables abort, which ends the run at once
// if the close path ever reaches for them.
class THostStub : public QWidget, public TViewHost {
public:
    TKXTDAcomm& Comm() override { std::abort(); }
    TTableRegistry& Tables() override { std::abort(); }
    QWidget* Window() override { return this; }
    void BeginPbxOperation() override {}
    void EndPbxOperation() override {}
    bool OperationRunning() const override { return false; }
    int CloseRequests = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == WM_CLOSEFRAME) { ++CloseRequests; return true; }
        return QWidget::event(e);
    }
};

// Answers the next modal message box with the given button, as a user would.
void AnswerNextBox(QMessageBox::StandardButton answer, QString* seenText) {
    // Call this before the action that opens the box: the zero timer fires inside the box's own
    // event loop, while the caller is blocked there. Each call answers one box.
    QTimer::singleShot(0, [answer, seenText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (seenText != nullptr) *seenText = box->text();
        box->button(answer)->click();
    });
}

TEST(BaseFrame, ClosesWithoutAQuestionWhenNothingChanged) {
    THostStub host;
    TBaseFrame frame(host);
    EXPECT_TRUE(frame.ConfirmClose());
    frame.RequestClose();
    // Lets a posted close event arrive before the count is read.
    QApplication::processEvents();
    EXPECT_EQ(host.CloseRequests, 1);
}

TEST(BaseFrame, ChangedDataAsksAndNoKeepsTheView) {
    THostStub host;
    TBaseFrame frame(host);
    frame.DataChanged = true;
    QString text;
    AnswerNextBox(QMessageBox::No, &text);
    frame.RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(host.CloseRequests, 0);
    EXPECT_EQ(text, "Data were changed.\nClose without uploading to the PBX?");
    // DataChanged is still set after the No, so the second request asks again and needs an answer
    // of its own.
    AnswerNextBox(QMessageBox::Yes, nullptr);
    frame.RequestClose();
    QApplication::processEvents();
    EXPECT_EQ(host.CloseRequests, 1);
    EXPECT_TRUE(frame.DataChanged);  // the question changes nothing
}

}  // namespace
}  // namespace pbx
