// The pages' message box: a frameless box with an icon, one line of text and up to
// two buttons, operated from the keypad while it runs.
#pragma once

#include <QDialog>

class QEventLoop;
class QPushButton;

namespace Ui {
class messageBox;
}

// Any int may arrive from a page; values outside these take the fallbacks below.
enum MessageType : int {
    MESSAGE_INFORMATION = 0,
    MESSAGE_WARNING = 1,
    MESSAGE_QUESTION = 2,
    MESSAGE_SUCCESS = 3,
    MESSAGE_ERROR = 4,
};

enum MessageButtonType : int {
    MESSAGE_BUTTON_OK = 0,
    MESSAGE_BUTTON_OK_CANCEL = 1,
    MESSAGE_BUTTON_CANCEL = 2,
    MESSAGE_BUTTON_NONE = 3,
};

enum { MESSAGE_RESULT_OK = 0, MESSAGE_RESULT_CANCEL = 1 };

class messageBox : public QDialog {
    Q_OBJECT

public:
    explicit messageBox(QWidget *parent = nullptr);
    ~messageBox() override;

    // Opens a box on the page; modal: runs it and returns 0 (OK) or 1 (Cancel);
    // otherwise shows it and returns -1. A parent with the signal msgCloseSig() can
    // close the box (as OK).
    static int showMessageBox(QWidget *parent, const QString &text, MessageType type, MessageButtonType buttons,
                              bool modal);

    void setContentText(const QString &text);
    void setMessageType(MessageType type);
    void setButtonType(MessageButtonType buttons);

    // True while a modal box runs.
    static bool isTrue;
    // True from a modal box's closing to the return of its exec(): keys still queued
    // in the box's loop belong to the page it returns to.
    static bool closing();

public slots:
    int exec() override;
    void onOkClicked();
    void onCancelClicked();
    void closeMsglog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool bothButtonsVisible() const;
    // With both buttons shown, a joystick step takes the focus from the one to the
    // other (the target set explicitly) and is consumed; otherwise it is not the box's.
    bool stepFocus(QPushButton *from, QPushButton *to, bool forward);

    Ui::messageBox *ui;
    int mResult = MESSAGE_RESULT_OK;
    QEventLoop *mLoop = nullptr;
    bool mClosing = false;
    // The joystick came back to the centre while the box ran.
    bool mJoystickCentred = false;
    static int sClosingLoops;
};
