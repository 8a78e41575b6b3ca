// Stand-ins for the menu's device list, search and manual add pages until they are
// built: empty pages with the calls the menu makes on them. A page takes the keys
// under its module name and gives them back with the back key, as the real ones do.
#pragma once

#include "menupage.h"

#include <QStringList>

class PendingPage : public MenuPage {
    Q_OBJECT

public:
    PendingPage(const char *moudle, int page, QWidget *parent);

    // The menu's calls so far, by name, for a test to read.
    QStringList calls;

public slots:
    void refreshUi(int) override {}

protected:
    std::optional<bool> pageKey(int type) override;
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
