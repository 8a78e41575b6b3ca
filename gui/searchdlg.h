// The popup the search page shows while a device search runs; it closes itself.
#pragma once

#include <QDialog>

namespace Ui {
class searchDlg;
}

enum { SEARCH_POPUP_CLOSE_MS = 4000 };

class searchDlg : public QDialog {
    Q_OBJECT

public:
    explicit searchDlg(QWidget *parent = nullptr);
    ~searchDlg() override;

private:
    Ui::searchDlg *ui;
};
