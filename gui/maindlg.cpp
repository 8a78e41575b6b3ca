#include "maindlg.h"

MainDlg::MainDlg(QWidget *parent) : QDialog(parent) {}

void MainDlg::gettomod(int page)
{
    Q_UNUSED(page);
    show();
}

void MainDlg::done(int result)
{
    QDialog::done(result);
    emit reshow();
}
