// The menu window, as far as the live view needs it until the menu itself is built:
// it opens on a page, relays the sound and the language, and says when it closes.
#pragma once

#include <QDialog>

class MainDlg : public QDialog {
    Q_OBJECT

public:
    explicit MainDlg(QWidget *parent = nullptr);

signals:
    void reshow();
    void soundSig(int sound);
    void languageSig(int language);

public slots:
    void gettomod(int page);

protected:
    void done(int result) override;
};
