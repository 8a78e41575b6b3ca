// Stand-ins for the menu's device list, search and manual add pages until they are
// built: empty pages with the calls the menu makes on them. A page takes the keys
// under its module name and gives them back with the back key, as the real ones do.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class PendingPage : public QDialog {
    Q_OBJECT

public:
    PendingPage(const char *moudle, int page, QWidget *parent);
    ~PendingPage() override;

    // The menu's calls so far, by name, for a test to read.
    QStringList calls;

signals:
    void exitSig(QString moudle, int page);

public slots:
    void getMoudle(QString moudle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString mMoudle;
    int mPage;
};

class deviceListDlg : public PendingPage {
    Q_OBJECT

public:
    explicit deviceListDlg(QWidget *parent = nullptr) : PendingPage("device", 1, parent) {}

public slots:
    void initDeviceList() { calls << QStringLiteral("initDeviceList"); }
};

class autoSearchDlg : public PendingPage {
    Q_OBJECT

public:
    explicit autoSearchDlg(QWidget *parent = nullptr) : PendingPage("autosearch", 2, parent) {}

public slots:
    void fristSearch() { calls << QStringLiteral("fristSearch"); }
    void notFristSearch() { calls << QStringLiteral("notFristSearch"); }
};

class manualAddDlg : public PendingPage {
    Q_OBJECT

public:
    explicit manualAddDlg(QWidget *parent = nullptr) : PendingPage("manual", 3, parent) {}

public slots:
    void initManual() { calls << QStringLiteral("initManual"); }
};
