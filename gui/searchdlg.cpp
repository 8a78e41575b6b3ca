#include "searchdlg.h"

#include "ui_searchdlg.h"

#include <QTimer>

searchDlg::searchDlg(QWidget *parent) : QDialog(parent), ui(new Ui::searchDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont font = ui->label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    ui->label->setFont(font);
    // A timer of the GUI thread: while the search request blocks that thread the
    // close waits for it.
    QTimer::singleShot(SEARCH_POPUP_CLOSE_MS, Qt::PreciseTimer, this, &QWidget::close);
}

searchDlg::~searchDlg()
{
    delete ui;
}
