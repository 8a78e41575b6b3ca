// The on-screen keyboard: a QWERTY keyboard with digits, capitals and a page of
// symbols, walked key by key with the joystick, that hands the finished text to the
// text field of the window that opened it. It keeps nothing of what was typed once
// it closes, and writes none of it to the log.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QLineEdit;
class QPushButton;

namespace Ui {
class keyBoard;
}

class keyBoard : public QDialog {
    Q_OBJECT

public:
    explicit keyBoard(QWidget *parent = nullptr);
    ~keyBoard() override;

signals:
    void sendData(QLineEdit *lineEdit, QString value);

public slots:
    // The window that opened the keyboard (its key module) and the field the text goes to.
    void getParentObjName(QString parentWin, QLineEdit *lineEdit);
    void initKeyBoard();
    bool eventFilter(QObject *obj, QEvent *event) override;
    void btn_clicked();
    void insertValue(QString value);
    void deleteValue();

private:
    void giveKeysBack();
    void showLetters(bool upper);
    void showSymbols();
    // The keys in the joystick's order.
    QList<QPushButton *> keys() const;
    QList<QPushButton *> letterKeys() const;
    QPushButton *digitKey(int index) const; // 0 to 9: the keys 1 to 9, then 0

    Ui::keyBoard *ui;
    QString mParentWin;
    QPointer<QLineEdit> mTarget;
    // Whose keys they were when the keyboard took them, for a keyboard nobody named.
    QString mPreviousMoudle;
};
