// The start-up splash: the full-screen picture with a loading animation; four seconds
// after it is built it opens the on-screen keyboard and closes. The program's own
// start-up builds neither.
#pragma once

#include <QDialog>

class keyBoard;

namespace Ui {
class startUiDlg;
}

class startUiDlg : public QDialog {
    Q_OBJECT

public:
    explicit startUiDlg(QWidget *parent = nullptr);
    ~startUiDlg() override;

    enum { KEYBOARD_DELAY_MS = 4000 };
    keyBoard *keyboard() const { return mKeyboard; }

public slots:
    void initLogin();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::startUiDlg *ui;
    keyBoard *mKeyboard = nullptr; // owned: it has no parent
};
