// Password fields show their text only while they are being edited.
#pragma once

#include <QObject>

class QLineEdit;

class PasswordEcho : public QObject {
    Q_OBJECT

public:
    // Masks the field now and whenever it loses the focus; the echo object is the field's child.
    static void install(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PasswordEcho(QObject *parent) : QObject(parent) {}
};
